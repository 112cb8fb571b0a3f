#!/usr/bin/env python3
"""selfx make against compress, with each goal's ratio beside its goal:

  one core:   make -m 8 / compress -b12 and make -m 9 / compress -b13, time on one
              processor (taskset), text, binaries and gzip bytes at each size; goal at most 1.5
  threads:    make -m 8 and -m 9 on one processor / on four, at the largest size; goal at least 2.5
  memory:     the peak resident size of the default make (/usr/bin/time -v), goal under 256 MB

    make_speed.py [--selfx build/selfx] [--megabytes 16 256] [--memory 256 1024] [--runs 5]

Times are medians over pairs of runs taken one right after the other (alternated), so
that both commands of a pair meet the same load on the machine."""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
NAMES = ("TEXT.TXT", "BINARY.BIN", "GZIP.BIN")


def seconds(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, cwd=cwd, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def median_ratio(ours, theirs, runs, cwd):
    """Our time over theirs, the median over alternated pairs."""
    return statistics.median(seconds(ours, cwd) / seconds(theirs, cwd) for _ in range(runs))


def peak_kb(command, cwd):
    run = subprocess.run(f"/usr/bin/time -v {command}", shell=True, check=True, cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--selfx", default=str(HERE.parent / "build" / "selfx"))
    parser.add_argument("--megabytes", type=int, nargs="+", default=[16, 256])
    parser.add_argument("--memory", type=int, nargs="+", default=[256, 1024])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default=str(HERE.parent / "build" / "bench"))
    args = parser.parse_args()
    selfx = str(Path(args.selfx).resolve())
    cpus = sorted(os.sched_getaffinity(0))
    one, four = f"taskset -c {cpus[-1]}", f"taskset -c {','.join(map(str, cpus[-4:]))}"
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
                if mb == max(args.megabytes):
                    ratio = median_ratio(f"{one} {make}", f"{four} {make}", args.runs, work)
                    rows.append((f"{mb} MB {name} -m {method} one core / four", ratio, ">=", 2.5))
    for mb in args.memory:
        work = Path(args.work) / "memory"
        work.mkdir(parents=True, exist_ok=True)
        big = work / f"{mb}.TXT"
        if not big.exists():
            text = Path(args.work) / str(max(args.megabytes)) / "TEXT.TXT"
            with open(big, "wb") as out:
                piece = text.read_bytes()
                for at in range(0, mb << 20, len(piece)):
                    out.write(piece[: (mb << 20) - at])
        kb = peak_kb(f"{selfx} make -q M.EXE {big.name}", work)
        rows.append((f"{mb} MB text, default make, peak MB", kb / 1024, "<", 256))
    print(f"{'measure':<56} {'value':>8}  goal")
    for what, value, sense, goal in rows:
        met = {"<=": value <= goal, ">=": value >= goal, "<": value < goal}[sense]
        print(f"{what:<56} {value:8.2f}  {sense} {goal}{'' if met else '  missed'}")


if __name__ == "__main__":
    main()
