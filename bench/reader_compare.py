#!/usr/bin/env python3
"""Times the native reader side by side with the standard tools on the same bytes, and
prints the median ratios:

  method 9:  selfx extract -p FILE.EXE > /dev/null  against  uncompress -c (the same LZW stream)
  stored:    selfx extract -o -d OUT FILE.EXE        against  cp (the same file, into the same folder)

    reader_compare.py [--selfx build/selfx] [--megabytes 8] [--stored-megabytes 256] [--runs 9]

A ratio above 1 means selfx took less time. The goals: at least 2 against uncompress,
at least 0.5 against cp."""
import argparse
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from compare import HERE, first_entry_data, median_ratio  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--selfx", default=str(HERE.parent / "build" / "selfx"))
    parser.add_argument("--megabytes", type=float, default=8)
    parser.add_argument("--stored-megabytes", type=int, default=256)
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    selfx = str(Path(args.selfx).resolve())
    work = HERE.parent / "build" / "bench"
    work.mkdir(parents=True, exist_ok=True)
    subprocess.run([sys.executable, str(HERE / "corpus.py"), str(work), str(args.megabytes)], check=True)
    # The decoders run on one processor; both sides are timed on the same one.
    every = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else None
    if every:
        os.sched_setaffinity(0, {sorted(every)[-1]})

    rows = []
    for name in ("TEXT.TXT", "BINARY.BIN"):
        subprocess.run(f"{selfx} make --quiet --method 9 R9.EXE {name} && "
                       f"{selfx} make --quiet --method 9 --archive-only R9.ARC {name}", shell=True, check=True, cwd=work)
        (work / "R9.Z").write_bytes(b"\x1f\x9d\x8d" + first_entry_data(work / "R9.ARC"))
        subprocess.run(f"uncompress -c R9.Z | cmp -s - {name} && {selfx} extract -p R9.EXE | cmp -s - {name}",
                       shell=True, check=True, cwd=work)
        rows.append((f"{name} method 9 extract -p vs uncompress -c",
                     median_ratio(f"{selfx} extract -p R9.EXE", "uncompress -c R9.Z", args.runs, work), 2.0))

    big = work / "BIG.DAT"
    block = os.urandom(1 << 20)
    with open(big, "wb") as out:
        for _ in range(args.stored_megabytes):
            out.write(block)
    subprocess.run(f"{selfx} make --quiet --method 2 BIG.EXE BIG.DAT && mkdir -p out cp", shell=True, check=True,
                   cwd=work)
    rows.append((f"{args.stored_megabytes} MB stored extract vs cp",
                 median_ratio(f"{selfx} extract -q -o -d out BIG.EXE", "cp BIG.DAT cp/BIG.DAT", max(3, args.runs // 2),
                              work), 0.5))
    subprocess.run("cmp BIG.DAT out/BIG.DAT && rm -rf BIG.DAT BIG.EXE out cp", shell=True, check=True, cwd=work)

    print(f"{'comparison':<52} {'ratio':>7}  {'goal':>5}")
    for what, ratio, goal in rows:
        mark = "" if ratio >= goal else "  below goal"
        print(f"{what:<52} {ratio:7.2f}  {goal:5.2f}{mark}")


if __name__ == "__main__":
    main()
