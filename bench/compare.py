#!/usr/bin/env python3
"""Times selfx side by side with the standard tools on the same bytes, and prints the
median ratios:

  method 9 decode:   selfx run FILE.EXE /P > /dev/null   against  uncompress -c (same stream)
                     and against  gzip -dc (the same file, gzip -6)
  stored decode:     selfx run FILE.EXE /P > /dev/null   against  cksum (the same bytes)
  method 9 encode:   selfx make --method 9                against  compress -b13 (time and size)

    compare.py [--selfx build/selfx] [--megabytes 8] [--runs 15]

A ratio above 1 means selfx took less time (or, for size, wrote less)."""
import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ENTRY_DATA = HERE.parent / "build" / "tests" / "entry_data"


def seconds(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, cwd=cwd, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def median_ratio(ours, theirs, runs, cwd):
    """Their time over ours, the median over pairs of runs taken one right after the
    other, so that both commands of a pair meet the same load on the machine."""
    seconds(ours, cwd)
    seconds(theirs, cwd)
    return statistics.median(seconds(theirs, cwd) / seconds(ours, cwd) for _ in range(runs))


def first_entry_data(archive):
    """The coded data of the archive's first entry, as tests/support/entry_data gives it."""
    out = archive.parent / (archive.name + ".entries")
    out.mkdir(exist_ok=True)
    subprocess.run([str(ENTRY_DATA), str(archive), str(out)], check=True)
    return (out / "entry0").read_bytes()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--selfx", default=str(HERE.parent / "build" / "selfx"))
    parser.add_argument("--megabytes", type=float, default=8)
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    # The decoders run on one processor each, so they are timed on one and the same,
    # and the ratios do not depend on where each run lands; selfx make codes a large
    # file on threads, so it has every processor, as it would on the user's machine.
    every = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else None
    one = {sorted(every)[-1]} if every else None

    def processors(which):
        if which:
            os.sched_setaffinity(0, which)
    selfx = str(Path(args.selfx).resolve())
    work = HERE.parent / "build" / "bench"
    work.mkdir(parents=True, exist_ok=True)
    subprocess.run([sys.executable, str(HERE / "corpus.py"), str(work), str(args.megabytes)], check=True)

    rows = []
    for name in ("TEXT.TXT", "BINARY.BIN"):
        subprocess.run(f"{selfx} make --quiet --method 9 S9.EXE {name} && "
                       f"{selfx} make --quiet --method 9 --archive-only S9.ARC {name} && "
                       f"{selfx} make --quiet --method 2 S2.EXE {name}", shell=True, check=True, cwd=work)
        # The same codes behind compress's own header: magic, then block mode and 13 bits.
        (work / "S9.Z").write_bytes(b"\x1f\x9d\x8d" + first_entry_data(work / "S9.ARC"))
        subprocess.run(f"uncompress -c S9.Z | cmp -s - {name}", shell=True, check=True, cwd=work)

        processors(one)
        rows.append((f"{name} method 9 /P vs uncompress -c",
                     median_ratio(f"{selfx} run S9.EXE /P", "uncompress -c S9.Z", args.runs, work), 1.5))
        subprocess.run(f"gzip -6 -c {name} > G.gz", shell=True, check=True, cwd=work)
        rows.append((f"{name} method 9 /P vs gzip -dc",
                     median_ratio(f"{selfx} run S9.EXE /P", "gzip -dc G.gz", args.runs, work), 1.0))
        rows.append((f"{name} stored /P vs cksum",
                     median_ratio(f"{selfx} run S2.EXE /P", f"cksum {name}", args.runs, work), 0.5))
        processors(every)
        rows.append((f"{name} make --method 9 vs compress -b13 (time)",
                     median_ratio(f"{selfx} make --quiet --method 9 --archive-only M.ARC {name}",
                                  f"compress -b13 -c {name} > M.Z", args.runs, work), 1.0))
        ours_size = len(first_entry_data(work / "M.ARC"))
        theirs_size = (work / "M.Z").stat().st_size - 3
        rows.append((f"{name} make --method 9 vs compress -b13 (size)", theirs_size / ours_size, 1.0))

    print(f"{'comparison':<52} {'ratio':>7}  {'goal':>5}")
    for what, ratio, goal in rows:
        mark = "" if ratio >= goal else "  below goal"
        print(f"{what:<52} {ratio:7.2f}  {goal:5.2f}{mark}")


if __name__ == "__main__":
    main()
