#!/usr/bin/env python3
"""Times selfx extract on stored entries and on many small files side by side with the
standard tools on the same bytes, and prints each median ratio beside its goal:

  stored -p:  selfx extract -p FILE.EXE > /dev/null  against  cat DATA > /dev/null
  stored -d:  selfx extract -q -d OUT FILE.EXE       against  cp DATA CP/DATA
              (methods 1 and 2, random bytes of 16 and 256 MB; each output file
              removed untimed before its run, as both tools write a new file)
  small -d:   selfx extract -q -d OUT SMALL.EXE      against  unzip -q -d OUT SMALL.ZIP
              (10,000 files of 100 to 8,000 bytes of the text corpus in 10 folders,
              each made by its tool's default; the output folder removed untimed)

and the peak memory (maximum resident set, which counts the pages of the archive that
selfx has mapped) of selfx extract on each.

    file_read.py [--selfx build/selfx] [--sizes 16,256] [--files 10000] [--runs 11]

A ratio is their time over ours, the median over pairs of runs taken one right after
the other in alternating order; above 1 means selfx took less time."""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
PEAK_GOAL_KB = 16 * 1024


def timed(argv, cwd, output):
    """Seconds of one run."""
    with open(output, "wb") as out:
        start = time.perf_counter()
        status = subprocess.run(argv, cwd=cwd, stdout=out).returncode
        seconds = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{' '.join(map(str, argv))} failed with status {status}")
    return seconds


def peak_kilobytes(argv, cwd, output):
    """The largest resident set of one run, by GNU time, which starts the program from a
    process of its own (a child of Python's would count Python's memory too); 0 without it."""
    if not os.path.exists("/usr/bin/time"):
        return 0
    report = Path(cwd) / "peak.txt"
    with open(output, "wb") as out:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(report)] + argv, cwd=cwd, stdout=out, check=True)
    return int(report.read_text().split()[-1])


def cached_alike(*files):
    """Puts each file's pages in the page cache anew, by one sequential read after they are
    dropped, so that both sides of a pair copy from pages that came in alike: the same
    bytes copy out up to twice as slowly from pages that came back piece by piece, after
    other files pushed some out, as from pages one read brought in."""
    for file in files:
        fd = os.open(file, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            while os.read(fd, 1 << 20):
                pass
        finally:
            os.close(fd)


class Pair:
    """Our command and theirs, each with a step that readies its run untimed."""

    def __init__(self, ours, theirs, cwd, output=os.devnull, ready_ours=None, ready_theirs=None):
        self.sides = [(ours, ready_ours), (theirs, ready_theirs)]
        self.cwd = cwd
        self.output = output
        self.peak = 0

    def run(self, side):
        argv, ready = self.sides[side]
        if ready:
            ready()
        return timed(argv, self.cwd, self.output)

    def ratio(self, runs):
        self.run(0), self.run(1)  # warm the page cache and the programs
        argv, ready = self.sides[0]
        if ready:
            ready()
        self.peak = peak_kilobytes(argv, self.cwd, self.output)
        ratios = []
        for i in range(runs):
            # Alternating who goes first, so that neither always meets the other's after-effects.
            first = i % 2
            t = [0.0, 0.0]
            t[first] = self.run(first)
            t[1 - first] = self.run(1 - first)
            ratios.append(t[1] / t[0])
        return statistics.median(ratios)


def gone(file):
    def ready():
        file.unlink(missing_ok=True)
    return ready


def fresh(folder):
    def ready():
        shutil.rmtree(folder, ignore_errors=True)
    return ready


def small_files(root, corpus, count):
    rng = random.Random(22)
    text = (corpus / "TEXT.TXT").read_bytes()
    for i in range(count):
        folder = root / f"D{i // 1000}"
        folder.mkdir(parents=True, exist_ok=True)
        n = rng.randrange(100, 8000)
        at = rng.randrange(len(text) - n)
        (folder / f"F{i % 1000:04d}.TXT").write_bytes(text[at:at + n])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--selfx", default=str(HERE.parent / "build" / "selfx"))
    parser.add_argument("--sizes", default="16,256", help="megabytes of the stored files, comma-separated")
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=11)
    args = parser.parse_args()
    selfx = str(Path(args.selfx).resolve())
    work = HERE.parent / "build" / "bench" / "file_read"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    # Both sides on one and the same processor, so the ratios do not depend on where each run lands.
    every = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else None
    if every:
        os.sched_setaffinity(0, {sorted(every)[-1]})

    rows = []
    peaks = []
    for megabytes in (int(s) for s in args.sizes.split(",")):
        data = work / "DATA.BIN"
        rng = random.Random(1985)
        with open(data, "wb") as out:
            for _ in range(megabytes):
                out.write(rng.randbytes(1 << 20))
        for method in (1, 2):
            exe = f"M{method}.EXE"
            subprocess.run([selfx, "make", "--quiet", "--method", str(method), exe, "DATA.BIN"], check=True, cwd=work)
            cached_alike(data, work / exe)
            pipe = Pair([selfx, "extract", "-p", exe], ["cat", "DATA.BIN"], work)
            rows.append((f"{megabytes} MB method {method} extract -p vs cat", pipe.ratio(args.runs), 0.8))
            (work / "out").mkdir(exist_ok=True)
            (work / "cp").mkdir(exist_ok=True)
            disk = Pair([selfx, "extract", "-q", "-d", "out", exe], ["cp", "DATA.BIN", "cp/DATA.BIN"], work,
                        ready_ours=gone(work / "out" / "DATA.BIN"), ready_theirs=gone(work / "cp" / "DATA.BIN"))
            rows.append((f"{megabytes} MB method {method} extract -d vs cp", disk.ratio(args.runs), 0.9))
            subprocess.run(["cmp", "DATA.BIN", "out/DATA.BIN"], check=True, cwd=work)
            peaks.append((f"{megabytes} MB method {method}", max(pipe.peak, disk.peak)))
            os.remove(work / exe)
        shutil.rmtree(work / "out"), shutil.rmtree(work / "cp"), os.remove(data)

    if args.files:
        subprocess.run([sys.executable, str(HERE / "corpus.py"), str(work / "corpus"), "4"], check=True)
        small_files(work / "small", work / "corpus", args.files)
        subprocess.run([selfx, "make", "--quiet", str(work / "SMALL.EXE"), "-C", "small"], check=True, cwd=work)
        subprocess.run(["zip", "-qr", str(work / "SMALL.ZIP"), "."], check=True, cwd=work / "small")
        many = Pair([selfx, "extract", "-q", "-d", "out", "SMALL.EXE"], ["unzip", "-q", "-d", "unzip", "SMALL.ZIP"],
                    work, ready_ours=fresh(work / "out"), ready_theirs=fresh(work / "unzip"))
        rows.append((f"{args.files} small files extract -d vs unzip -d", many.ratio(args.runs), 1.0))
        subprocess.run(["diff", "-r", "small", "out"], check=True, cwd=work)
        peaks.append((f"{args.files} small files", many.peak))

    print(f"{'comparison':<52} {'ratio':>7}  {'goal':>5}")
    for what, ratio, goal in rows:
        mark = "" if ratio >= goal else "  below goal"
        print(f"{what:<52} {ratio:7.2f}  {goal:5.2f}{mark}")
    for what, peak in peaks:
        if peak:
            mark = "" if peak < PEAK_GOAL_KB else "  above goal"
            print(f"{what + ' peak memory (MB)':<52} {peak / 1024:7.1f}  {PEAK_GOAL_KB / 1024:5.1f}{mark}")


if __name__ == "__main__":
    main()
