#!/usr/bin/env python3
"""selfx make against compress, with each goal's ratio beside its goal:

  one core:   make -m 8 / compress -b12 and make -m 9 / compress -b13, time on one
              processor (taskset), text, binaries and gzip bytes at each size; goal at most 1.5
  threads:    make -m 8 and -m 9 on one processor / on four, at the largest size; goal at least 2.5
  memory:     the peak resident size of the default make (/usr/bin/time -v), goal under 256 MB
  files:      the default make of --files small files (100 to 8,000 bytes of the text, in
              10 folders): one core over four, against zip -qr and tar czf on as many
              cores, over --before's (another selfx, today's say) on each, and its peak

    make_speed.py [--selfx build/selfx] [--megabytes 16 256] [--memory 256 1024] [--runs 5]
                  [--cores 3 4 5 6] [--files 10000] [--before OTHER_SELFX]

--megabytes, --memory or --files with nothing (0 for --files) leaves that part out.
Times are medians over pairs of runs taken one right after the other, the pair's order
turned round each time (alternated), so that both commands of a pair meet the same load
on the machine. The first of --cores is the one core, all four of them the four; by
default the four least busy over a second, since on a shared machine the last core is
the one every other benchmark picks. --memory with no sizes leaves out the memory rows."""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import file_read  # noqa: E402
NAMES = ("TEXT.TXT", "BINARY.BIN", "GZIP.BIN")


def seconds(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, cwd=cwd, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def median_ratio(ours, theirs, runs, cwd):
    """Our time over theirs, the median over alternated pairs."""
    ratios = []
    for i in range(runs):
        if i % 2 == 0:
            a = seconds(ours, cwd)
            b = seconds(theirs, cwd)
        else:
            b = seconds(theirs, cwd)
            a = seconds(ours, cwd)
        ratios.append(a / b)
    return statistics.median(ratios)


def busy_times():
    with open("/proc/stat") as stat:
        rows = [line.split() for line in stat if re.match(r"cpu\d", line)]
    # user nice system idle iowait irq softirq: all but idle and iowait are busy
    return {int(r[0][3:]): (sum(map(int, r[1:8])) - int(r[4]) - int(r[5]), sum(map(int, r[1:8]))) for r in rows}


def quiet_cores(allowed, count):
    """The `count` allowed processors least busy over a second."""
    before = busy_times()
    time.sleep(1)
    after = busy_times()

    def load(cpu):
        busy = after[cpu][0] - before[cpu][0]
        total = after[cpu][1] - before[cpu][1]
        return busy / total if total else 0

    return sorted(sorted(allowed, key=load)[:count])


def peak_kb(command, cwd):
    run = subprocess.run(f"/usr/bin/time -v {command}", shell=True, check=True, cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))


def small_files(rows, selfx, before, work, count, runs, one, four):
    """The default make of many small files, each ratio selfx's time over the other's."""
    work.mkdir(parents=True, exist_ok=True)
    if not (work / "TEXT.TXT").exists():
        subprocess.run([sys.executable, str(HERE / "corpus.py"), str(work), "16"], check=True)
    folder = work / f"small{count}"
    if not folder.exists():
        file_read.small_files(folder, work, count)
    make = f"{selfx} make -q F.EXE -C {folder.name}"
    peers = (("zip -qr", f"rm -f F.ZIP && cd {folder.name} && zip -qr ../F.ZIP ."),
             ("tar czf", f"tar czf F.TGZ -C {folder.name} ."))
    what = f"{count:,} small files, default make"
    rows.append((f"{what}, one core / four", median_ratio(f"{one} {make}", f"{four} {make}", runs, work), ">=", None))
    for cores, taskset in (("one core", one), ("four cores", four)):
        for peer, command in peers:
            ratio = median_ratio(f"{taskset} {make}", f"{taskset} {command}", runs, work)
            rows.append((f"{what} / {peer}, {cores}", ratio, "<=", None))
        if before:
            ratio = median_ratio(f"{taskset} {make}", f"{taskset} {before} make -q F.EXE -C {folder.name}", runs, work)
            rows.append((f"{what} / --before's, {cores}", ratio, "<=", None))
        print(f"  {what}, {cores}: done", flush=True)
    rows.append((f"{what}, four cores, peak MB", peak_kb(f"{four} {make}", work) / 1024, "<", 256))
    subprocess.run("rm -f F.EXE F.ZIP F.TGZ", shell=True, check=True, cwd=work)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--selfx", default=str(HERE.parent / "build" / "selfx"))
    parser.add_argument("--megabytes", type=int, nargs="*", default=[16, 256])
    parser.add_argument("--memory", type=int, nargs="*", default=[256, 1024])
    parser.add_argument("--runs", type=int, default=5, help="pairs for each median, at least 5")
    parser.add_argument("--cores", type=int, nargs=4)
    parser.add_argument("--work", default=str(HERE.parent / "build" / "bench"))
    parser.add_argument("--files", type=int, default=10000, help="small files for the files part; 0: none")
    parser.add_argument("--before", help="another selfx to time the small files' make against")
    args = parser.parse_args()
    if args.runs < 5:
        parser.error("--runs: a median of fewer than 5 pairs is noise on a shared machine")
    selfx = str(Path(args.selfx).resolve())
    cores = args.cores or quiet_cores(os.sched_getaffinity(0), 4)
    one, four = f"taskset -c {cores[0]}", f"taskset -c {','.join(map(str, cores))}"
    print(f"one core: {one}; four: {four}; medians of {args.runs} alternated pairs", flush=True)
    rows = []
    for mb in args.megabytes:
        work = Path(args.work) / str(mb)
        if not (work / "GZIP.BIN").exists():
            subprocess.run([sys.executable, str(HERE / "corpus.py"), str(work), str(mb)], check=True)
        for name in NAMES:
            for method, bits in ((8, 12), (9, 13)):
                make = f"{selfx} make -q -m {method} --archive-only M.ARC {name}"
                ratio = median_ratio(f"{one} {make}", f"{one} compress -b{bits} -c {name} > M.Z", args.runs, work)
                rows.append((f"{mb} MB {name} -m {method} / compress -b{bits}, one core", ratio, "<=", 1.5))
                print(f"  {rows[-1][0]}: {ratio:.2f}", flush=True)
                if mb == max(args.megabytes):
                    ratio = median_ratio(f"{one} {make}", f"{four} {make}", args.runs, work)
                    rows.append((f"{mb} MB {name} -m {method} one core / four", ratio, ">=", 2.5))
                    print(f"  {rows[-1][0]}: {ratio:.2f}", flush=True)
    if args.files:
        before = str(Path(args.before).resolve()) if args.before else None
        small_files(rows, selfx, before, Path(args.work) / "files", args.files, args.runs, one, four)
    for mb in args.memory:
        work = Path(args.work) / "memory"
        work.mkdir(parents=True, exist_ok=True)
        big = work / f"{mb}.TXT"
        if not big.exists():
            corpus = Path(args.work) / str(max(args.megabytes, default=16))
            if not (corpus / "TEXT.TXT").exists():
                subprocess.run([sys.executable, str(HERE / "corpus.py"), str(corpus), "16"], check=True)
            text = corpus / "TEXT.TXT"
            with open(big, "wb") as out:
                piece = text.read_bytes()
                for at in range(0, mb << 20, len(piece)):
                    out.write(piece[: (mb << 20) - at])
        kb = peak_kb(f"{selfx} make -q M.EXE {big.name}", work)
        rows.append((f"{mb} MB text, default make, peak MB", kb / 1024, "<", 256))
    print(f"{'measure':<56} {'value':>8}  goal")
    for what, value, sense, goal in rows:
        if goal is None:
            print(f"{what:<56} {value:8.2f}")
            continue
        met = {"<=": value <= goal, ">=": value >= goal, "<": value < goal}[sense]
        print(f"{what:<56} {value:8.2f}  {sense} {goal}{'' if met else '  missed'}")


if __name__ == "__main__":
    main()
