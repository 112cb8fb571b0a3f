#!/usr/bin/env python3
"""Method 4 read on the host: MB/s of `selfx extract -p` of one squeezed entry, text and
binary at 16 and 256 MB, against the goal of 300 MB/s.

    squeezed_speed.py [--selfx build/selfx] [--megabytes 16,256] [--runs 7]

Each run of selfx is paired with a `cat` of the same decoded file, one right after the
other, so that both meet the same load on the machine. The figures are the file's size
over the median of selfx's times: the processor time it took (user and system, which
the load of other programs changes least) and the time on the clock; the ratio of its
clock time to cat's, beside them, tells how steady the machine was."""
import argparse
import os
import resource
import statistics
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from compare import HERE, seconds  # noqa: E402

GOAL_MB_PER_S = 300


def processor_seconds(command, cwd):
    """The processor time of command (user and system), and its time on the clock."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    clock = seconds(command, cwd)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime, clock


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--selfx", default=str(HERE.parent / "build" / "selfx"))
    parser.add_argument("--megabytes", default="16,256")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    selfx = str(Path(args.selfx).resolve())
    work = HERE.parent / "build" / "bench" / "squeezed"
    work.mkdir(parents=True, exist_ok=True)
    # The decoder runs on one processor; both sides are timed on the same one.
    every = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else None
    if every:
        os.sched_setaffinity(0, {sorted(every)[-1]})

    print(f"{'input':<16} {'MB/s':>7} {'clock MB/s':>10} {'cat MB/s':>9} {'selfx/cat':>9}  goal")
    worst = None
    for megabytes in (float(m) for m in args.megabytes.split(",")):
        subprocess.run([sys.executable, str(HERE / "corpus.py"), str(work), str(megabytes)], check=True)
        for name in ("TEXT.TXT", "BINARY.BIN"):
            size = (work / name).stat().st_size / 1e6
            subprocess.run(f"{selfx} make --quiet --method 4 S4.EXE {name} && "
                           f"{selfx} extract -p S4.EXE | cmp -s - {name}", shell=True, check=True, cwd=work)
            processor, ours, theirs = [], [], []
            seconds(f"{selfx} extract -p S4.EXE", work)
            for _ in range(args.runs):
                p, c = processor_seconds(f"{selfx} extract -p S4.EXE", work)
                processor.append(p)
                ours.append(c)
                theirs.append(seconds(f"cat {name}", work))
            rate = size / statistics.median(processor)
            clock = size / statistics.median(ours)
            floor = size / statistics.median(theirs)
            worst = rate if worst is None else min(worst, rate)
            print(f"{name} {megabytes:g} MB".ljust(16) + f" {rate:7.0f} {clock:10.0f} {floor:9.0f} "
                  f"{statistics.median(o / t for o, t in zip(ours, theirs)):9.2f}  {GOAL_MB_PER_S}", flush=True)
        subprocess.run("rm -f S4.EXE TEXT.TXT BINARY.BIN RANDOM.BIN SHORT.TXT", shell=True, check=True, cwd=work)
    verdict = "met" if worst >= GOAL_MB_PER_S else "NOT met"
    print(f"goal: method 4 extract -p at least {GOAL_MB_PER_S} MB/s on every input: {worst:.0f}, {verdict}")


if __name__ == "__main__":
    main()
