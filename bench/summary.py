#!/usr/bin/env python3
"""One table of the host comparisons users wait on, each beside its goal, on the
benchmark corpus (bench/corpus.py: TEXT.TXT, BINARY.BIN and GZIP.BIN) at one size:

  read       extract -p of methods 5, 6, 8 against uncompress -c of compress -b12, and of
             method 9 against uncompress -c of compress -b13, gzip -dc of gzip -6 and
             unzip -p of zip -6; stored (method 2) extract -p against cat and extract -d
             against cp; method 4 in MB/s of processor time; the largest peak memory
  files      10,000 small files (pieces of the text) extract -d against unzip -d
  make       make -m 8 and -m 9 on one core against compress -b12 and -b13 (time and size),
             on one core over four; the default make on four cores against gzip -6 and
             zip -6 (time and size) and its peak memory

    summary.py [--megabytes 16] [--runs 7] [--parts read files make] [--selfx build/selfx]

Read, files and the one-core makes run on the least busy processor, the four-core makes
on the four least busy. Each time ratio is the median over pairs of runs taken one right
after the other, the pair's order turned round each time. Reads are given as the peer's
time over selfx's (2 means selfx took half the time), makes as selfx's over the peer's,
sizes as selfx's bytes over the peer's; selfx's size is the bare archive (--archive-only),
without the 7 KB stub. The corpus is made once per size and kept in build/bench/SIZE."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import file_read  # noqa: E402
import lzw_read  # noqa: E402
import make_speed  # noqa: E402
import squeezed_speed  # noqa: E402

CORPORA = (("TEXT.TXT", "text"), ("BINARY.BIN", "binaries"), ("GZIP.BIN", "gzip bytes"))
READ = CORPORA[:2]
SMALL_FILES = 10000


class Table:
    def __init__(self):
        self.rows = []

    def add(self, measure, peer, values, goal=None, digits=2, note=""):
        """values: corpus file to figure; goal: (sense, bound) that every figure must meet;
        note: the goal column where the goal is not judged at this size."""
        self.rows.append((measure, peer, values, goal, digits, note))
        shown = ", ".join(f"{k} {v:.{digits}f}" for k, v in values.items())
        print(f"  {measure} / {peer}: {shown}", file=sys.stderr, flush=True)

    def markdown(self):
        names = [label for _, label in CORPORA]
        lines = ["| measure | against | " + " | ".join(names) + " | goal | met |",
                 "|---|---|" + "---:|" * len(names) + "---|---|"]
        for measure, peer, values, goal, digits, note in self.rows:
            cells = [f"{values[name]:.{digits}f}" if name in values else "" for name, _ in CORPORA]
            if goal:
                sense, bound = goal
                met = all({">=": v >= bound, "<=": v <= bound, "<": v < bound}[sense] for v in values.values())
                goal_text, met_text = f"{sense.replace('>=', '≥').replace('<=', '≤')} {bound:g}", \
                    "yes" if met else "**no**"
            else:
                goal_text, met_text = note, ""
            lines.append(f"| {measure} | {peer} | " + " | ".join(cells) + f" | {goal_text} | {met_text} |")
        return "\n".join(lines)


def run(command, cwd):
    subprocess.run(command, shell=True, check=True, cwd=cwd)



def reads(table, selfx, work, runs):
    ratios = {}  # (row, peer) -> {corpus: ratio}
    lzw_peak, stored_peak = {}, {}  # corpus -> KB
    uncompress_b12, uncompress_b13 = "uncompress -c (compress -b12)", "uncompress -c (compress -b13)"
    peers = {uncompress_b12: ["uncompress", "-c", "B12.Z"], uncompress_b13: ["uncompress", "-c", "B13.Z"],
             "gzip -dc (gzip -6)": ["gzip", "-dc", "G.gz"], "unzip -p (zip -6)": ["unzip", "-p", "G.zip"]}
    lzw = ((5, (uncompress_b12,)), (6, (uncompress_b12,)), (8, (uncompress_b12,)),
           (9, (uncompress_b13, "gzip -dc (gzip -6)", "unzip -p (zip -6)")))
    squeezed = {}
    for name, _ in READ:
        run(f"compress -b12 -c {name} > B12.Z && compress -b13 -c {name} > B13.Z && gzip -6 -c {name} > G.gz && "
            f"rm -f G.zip && zip -q -6 G.zip {name}", work)
        for method, against in lzw:
            exe = f"R{method}.EXE"
            run(f"{selfx} make -q -m {method} {exe} {name} && {selfx} extract -p {exe} | cmp -s - {name}", work)
            for peer in against:
                pair = file_read.Pair([selfx, "extract", "-p", exe], peers[peer], work)
                ratios.setdefault((f"read method {method} (extract -p)", peer), {})[name] = pair.ratio(runs)
                lzw_peak[name] = max(lzw_peak.get(name, 0), pair.peak)
            os.remove(work / exe)
        # Stored: the same bytes read to a pipe, and written to a new file.
        run(f"{selfx} make -q -m 2 R2.EXE {name} && mkdir -p out cp", work)
        file_read.cached_alike(work / name, work / "R2.EXE")
        pipe = file_read.Pair([selfx, "extract", "-p", "R2.EXE"], ["cat", name], work)
        ratios.setdefault(("read stored, method 2 (extract -p)", "cat"), {})[name] = pipe.ratio(runs)
        disk = file_read.Pair([selfx, "extract", "-q", "-d", "out", "R2.EXE"], ["cp", name, f"cp/{name}"], work,
                              ready_ours=file_read.gone(work / "out" / name),
                              ready_theirs=file_read.gone(work / "cp" / name))
        ratios.setdefault(("extract stored -d, method 2", "cp"), {})[name] = disk.ratio(runs)
        run(f"cmp {name} out/{name} && rm -rf R2.EXE out cp", work)
        stored_peak[name] = max(pipe.peak, disk.peak)
        # Method 4 has no peer: its rate in processor time, the measure the other load moves least.
        run(f"{selfx} make -q -m 4 R4.EXE {name} && {selfx} extract -p R4.EXE | cmp -s - {name}", work)
        command = f"{selfx} extract -p R4.EXE"
        squeezed_speed.processor_seconds(command, work)
        median = statistics.median(squeezed_speed.processor_seconds(command, work)[0] for _ in range(runs))
        squeezed[name] = (work / name).stat().st_size / 1e6 / median
        lzw_peak[name] = max(lzw_peak[name], lzw_read.peak_memory(command.split(), work) // 1024)
        run("rm -f R4.EXE B12.Z B13.Z G.gz G.zip", work)

    for (measure, peer), values in ratios.items():
        goal = {uncompress_b12: (">=", lzw_read.GOAL), uncompress_b13: (">=", lzw_read.GOAL),
                "cat": (">=", 0.8), "cp": (">=", 0.9)}.get(peer)
        table.add(measure, peer, values, goal)
    table.add("read method 4 (extract -p), MB/s of processor time", "", squeezed,
              (">=", squeezed_speed.GOAL_MB_PER_S), 0)
    memory = ("<", lzw_read.MEMORY_GOAL >> 20)
    table.add("read methods 4, 5, 6, 8, 9: largest peak memory, MB", "", {n: kb / 1024 for n, kb in lzw_peak.items()},
              memory, 1)
    table.add("read and extract stored: largest peak memory, MB", "", {n: kb / 1024 for n, kb in stored_peak.items()},
              memory, 1)


def small_files(table, selfx, work, runs):
    folder = work / "small"
    if not folder.exists():
        file_read.small_files(folder, work, SMALL_FILES)
    run(f"rm -f SMALL.EXE SMALL.ZIP && {selfx} make -q SMALL.EXE -C small && cd small && zip -qr ../SMALL.ZIP .", work)
    many = file_read.Pair([selfx, "extract", "-q", "-d", "out", "SMALL.EXE"],
                          ["unzip", "-q", "-d", "unzip", "SMALL.ZIP"], work,
                          ready_ours=file_read.fresh(work / "out"), ready_theirs=file_read.fresh(work / "unzip"))
    table.add(f"{SMALL_FILES:,} small files, extract -d", "unzip -d (zip's default)", {"TEXT.TXT": many.ratio(runs)},
              (">=", 1.0))
    table.add(f"{SMALL_FILES:,} small files, extract -d: peak memory, MB", "", {"TEXT.TXT": many.peak / 1024},
              ("<", lzw_read.MEMORY_GOAL >> 20), 1)
    run("diff -r small out && rm -rf out unzip SMALL.EXE SMALL.ZIP", work)


def makes(table, selfx, work, runs, cores, threads_judged):
    one, four = f"taskset -c {cores[0]}", f"taskset -c {','.join(map(str, cores))}"
    time_ratio, size_ratio, threads = {}, {}, {}
    default_time, default_size, default_peak = {}, {}, {}
    for name, _ in CORPORA:
        for method, bits in ((8, 12), (9, 13)):
            make = f"{selfx} make -q -m {method} --archive-only M.ARC {name}"
            compress = f"compress -b{bits} -c {name} > M.Z"
            time_ratio.setdefault(method, {})[name] = make_speed.median_ratio(f"{one} {make}", f"{one} {compress}",
                                                                              runs, work)
            size_ratio.setdefault(method, {})[name] = (work / "M.ARC").stat().st_size / (work / "M.Z").stat().st_size
            threads.setdefault(method, {})[name] = make_speed.median_ratio(f"{one} {make}", f"{four} {make}", runs,
                                                                           work)
        make = f"{selfx} make -q --archive-only D.ARC {name}"
        for peer, command, output in (("gzip -6", f"gzip -6 -c {name} > D.gz", "D.gz"),
                                      ("zip -6", f"rm -f D.zip && zip -q -6 D.zip {name}", "D.zip")):
            default_time.setdefault(peer, {})[name] = make_speed.median_ratio(f"{four} {make}", f"{four} {command}",
                                                                              runs, work)
            default_size.setdefault(peer, {})[name] = (work / "D.ARC").stat().st_size / (work / output).stat().st_size
        default_peak[name] = make_speed.peak_kb(f"{four} {make}", work) / 1024
    run("rm -f M.ARC M.Z D.ARC D.gz D.zip", work)

    for method, bits in ((8, 12), (9, 13)):
        table.add(f"make -m {method}, one core: time", f"compress -b{bits}", time_ratio[method], ("<=", 1.5))
        table.add(f"make -m {method}: size", f"compress -b{bits}", size_ratio[method], None, 3)
        # The goal for threads is set at 256 MB: a smaller file has too few blocks to share.
        table.add(f"make -m {method}: one core's time over four's", "", threads[method],
                  (">=", 2.5) if threads_judged else None, note="≥ 2.5 at 256 MB")
    for peer in ("gzip -6", "zip -6"):
        table.add("default make, four cores: time", peer, default_time[peer])
        table.add("default make: size", peer, default_size[peer], None, 3)
    table.add("default make: peak memory, MB", "", default_peak, ("<", 256), 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--selfx", default=str(HERE.parent / "build" / "selfx"))
    parser.add_argument("--megabytes", type=int, default=16, help="the size of each corpus file (16; 256 as well)")
    parser.add_argument("--runs", type=int, default=7, help="pairs for each median")
    parser.add_argument("--parts", nargs="+", choices=("read", "files", "make"), default=["read", "files", "make"])
    parser.add_argument("--cores", type=int, nargs=4, help="the four processors; the first is the one core")
    args = parser.parse_args()
    selfx = str(Path(args.selfx).resolve())
    work = HERE.parent / "build" / "bench" / str(args.megabytes)
    if not (work / "GZIP.BIN").exists():
        subprocess.run([sys.executable, str(HERE / "corpus.py"), str(work), str(args.megabytes)], check=True)
    cores = args.cores or make_speed.quiet_cores(os.sched_getaffinity(0), 4)
    print(f"{args.megabytes} MB each; one core {cores[0]}, four {cores}; medians of {args.runs} alternated pairs",
          file=sys.stderr, flush=True)

    table = Table()
    # The readers run on one processor, both sides of every pair on the same one; the
    # makes choose their processors by taskset.
    every = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {cores[0]})
    if "read" in args.parts:
        reads(table, selfx, work, args.runs)
    if "files" in args.parts:
        small_files(table, selfx, work, args.runs)
    os.sched_setaffinity(0, every)
    if "make" in args.parts:
        makes(table, selfx, work, args.runs, cores, args.megabytes >= 256)
    shutil.rmtree(work / "small", ignore_errors=True)
    print(f"{args.megabytes} MB of each corpus file, medians of {args.runs} alternated pairs; "
          "reads: the peer's time over selfx's; makes and sizes: selfx's over the peer's")
    print()
    print(table.markdown())


if __name__ == "__main__":
    main()
