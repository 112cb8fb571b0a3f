#!/usr/bin/env python3
"""Times the real SELFX.EXE under DOSBox against the floor, a plain copy: 1 MB of text
1 MB of binary data and 1 MB of short-word text (words of one to three letters from six),
one entry per file, for methods 2, 3, 4, 5, 6, 8 and 9, each
extracted to a file and tested (/T), and each time given as a ratio to the floor.

    dos_speed.py [--build build] [--megabytes 1] [--methods 2,3,4,5,6,8,9] [--repeat 5]

The floor is COPYFILE.COM, which copies the same file with nothing but DOS reads and
writes (3Fh, 40h) through a 32 KB buffer: what no extractor can beat. Each program runs
through `selfx dos --clock --runs N`, its runs one after another in one DOSBox session,
which reads the BIOS tick count before the first and after the last: the time is
DOSBox's emulated time at a fixed 100,000 cycles per millisecond, so it does not depend
on the host's speed, only on the instructions executed, and every session is the same
machine. One tick is 1/18.2065 s; each figure is good to about a tick over its runs
(--repeat for the stub, --floor-repeat for the copy)."""
import argparse
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
TICKS_PER_SECOND = 18.2065
INPUTS = (("TEXT.TXT", "text"), ("BINARY.BIN", "binary"), ("SHORT.TXT", "short"))
# The most a method may take, as a ratio to the floor, on every input and in both modes.
GOALS = {4: 10, 6: 10, 8: 10, 9: 8}
MODES = (("extract", "/R"), ("test", "/T"))

CLOCK = re.compile(r"^selfx dos: (\d+) ticks of the emulated clock", re.M)


def fail(message):
    sys.exit("dos_speed.py: " + message)


def timed_runs(selfx, folder, program, arguments, runs, timeout):
    """Runs `program` `runs` times in one DOSBox session through selfx dos, in `folder`
    as drive C:, and gives back the console of all runs and the ticks they took."""
    done = subprocess.run([str(selfx), "dos", "--clock", "--runs", str(runs), "--timeout", str(timeout),
                           str(program)] + arguments, cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    report = done.stderr.decode(errors="replace")
    clock = CLOCK.search(report)
    if done.returncode != 0 or not clock:
        fail(f"{program.name} {' '.join(arguments)} gave status {done.returncode}:\n{report}")
    return done.stdout.decode("cp437"), int(clock.group(1))


def result_line(console, entry, exe, mode, runs):
    # Every run shows the same bytes, one after the other. The stub pads a name with
    # NULs; a DOS screen shows them as blanks.
    first = console[:len(console) // runs]
    lines = [line.replace("\0", " ").rstrip() for line in first.replace("\r", "").split("\n")]
    found = [line for line in lines if entry in line and " > " in line]
    if (first * runs != console or len(found) != 1 or (mode == "test") != found[0].endswith(" - okay")
            or " - " in found[0][:-7]):
        fail(f"{exe} did not give {entry} cleanly:\n{console}")
    return " ".join(found[0].split())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(HERE.parent / "build"),
                        help="the build folder holding selfx, SELFX.EXE and COPYFILE.COM")
    parser.add_argument("--megabytes", type=float, default=1)
    parser.add_argument("--methods", default="2,3,4,5,6,8,9")
    parser.add_argument("--repeat", type=int, default=5,
                        help="run the stub this many times between two readings, for a finer figure")
    parser.add_argument("--floor-repeat", type=int, default=30,
                        help="copies the floor makes between two readings: one takes under a tick")
    parser.add_argument("--timeout", type=int, default=1800, help="seconds for each DOSBox session")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    selfx = build / "selfx"
    copyfile = build / "COPYFILE.COM"
    for needed in (selfx, copyfile):
        if not needed.exists():
            fail(f"{needed} is missing: build first (cmake --build {build})")
    if not shutil.which("dosbox"):
        fail("DOSBox is not installed (no dosbox on PATH): run scripts/install-deps.sh")
    methods = [int(m) for m in args.methods.split(",")]
    if args.repeat < 1 or args.floor_repeat < 1:
        fail("--repeat and --floor-repeat need 1 or more")

    with tempfile.TemporaryDirectory(prefix="selfx-dos-speed-") as tmp:
        work = Path(tmp)
        corpus = work / "corpus"  # C: for the floor, which copies within it
        programs = work / "programs"  # D: for the stub, which extracts into out, C:
        out = work / "out"
        subprocess.run([sys.executable, str(HERE / "corpus.py"), str(corpus), str(args.megabytes)], check=True)
        programs.mkdir()
        out.mkdir()

        floor_seconds = {}
        for entry, label in INPUTS:
            _, t = timed_runs(selfx, corpus, copyfile, [entry, "FLOOR.OUT"], args.floor_repeat, args.timeout)
            floor_seconds[label] = t / TICKS_PER_SECOND / args.floor_repeat
        print(f"SELFX.EXE under DOSBox, cycles=fixed 100000; {args.megabytes:g} MB each; emulated seconds a run "
              f"(ticks / {TICKS_PER_SECOND} / runs) and the ratio to the floor")
        for label, seconds in floor_seconds.items():
            print(f"floor ({label}): COPYFILE.COM, {args.floor_repeat} copies: {seconds:.4f} s a copy")
        worst = {}
        print(f"{'method':>6}  {'input':<7}  {'archive':>9}  {'mode':<7}  {'ticks':>5}  {'seconds':>7}  {'ratio':>6}  result")
        for method in methods:
            for entry, label in INPUTS:
                exe = programs / f"{label[0].upper()}{method}.EXE"
                subprocess.run([str(selfx), "make", "--quiet", "--method", str(method), str(exe), entry],
                               cwd=corpus, check=True)
                archive = exe.stat().st_size - (build / "SELFX.EXE").stat().st_size
                for mode, switch in MODES:
                    console, t = timed_runs(selfx, out, exe, [switch], args.repeat, args.timeout)
                    seconds = t / TICKS_PER_SECOND / args.repeat
                    ratio = seconds / floor_seconds[label]
                    worst[method] = max(worst.get(method, 0), ratio)
                    line = result_line(console, entry, exe.name, mode, args.repeat)
                    if mode == "extract" and (out / entry).read_bytes() != (corpus / entry).read_bytes():
                        fail(f"{exe.name} /R did not give back {entry} byte for byte")
                    print(f"{method:>6}  {label:<7}  {archive:>9}  {mode:<7}  {t:>5}  {seconds:>7.3f}  "
                          f"{ratio:>6.1f}  {line}", flush=True)
        for method in (m for m in methods if m in GOALS):
            verdict = "met" if worst[method] <= GOALS[method] else "NOT met"
            print(f"goal: method {method} at most {GOALS[method]} times the floor on every input: "
                  f"{worst[method]:.1f}, {verdict}")
    print("The times are emulated: the same build gives the same figures on any host, to a tick or so.")


if __name__ == "__main__":
    main()
