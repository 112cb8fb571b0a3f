#!/usr/bin/env python3
"""Times the real SELFX.EXE under DOSBox against the floor, a plain copy: 1 MB of text
and 1 MB of binary data, one entry per file, for methods 2, 3, 4, 5, 6, 8 and 9, each
extracted to a file and tested (/T), and each time given as a ratio to the floor.

    dos_speed.py [--build build] [--megabytes 1] [--methods 2,3,4,5,6,8,9] [--repeat 5]

The floor is COPYFILE.COM, which copies the same file with nothing but DOS reads and
writes (3Fh, 40h) through a 32 KB buffer: what no extractor can beat. Everything runs
in one DOSBox session, so the floor and the stub see the same machine. TICKS.COM reads
the BIOS tick count before and after each program, so the time is DOSBox's emulated
time at a fixed 100,000 cycles per millisecond: it does not depend on the host's
speed, only on the instructions executed. One tick is 1/18.2065 s; each figure is
good to about a tick over its runs (--repeat for the stub, --floor-repeat for the
copy)."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
TICKS_PER_SECOND = 18.2065
TICKS_PER_DAY = 0x1800B0  # the BIOS count goes back to 0 at midnight
INPUTS = (("TEXT.TXT", "text"), ("BINARY.BIN", "binary"))
MODES = (("extract", "/R"), ("test", "/T"))

CONF = """[sdl]
fullscreen=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=fixed 100000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
keyboardlayout=none
[autoexec]
mount c "{c}"
mount d "{d}"
mount e "{e}"
c:
call D:\\RUN.BAT
exit
"""


def fail(message):
    sys.exit("dos_speed.py: " + message)


class Batch:
    """The one batch file of the session: timed steps, each between two TICKS readings.
    The status check sits between a program and the next TICKS because TICKS sets the
    errorlevel itself. A redirect is performed even when its "if" is false, so `>>`
    keeps RC.TXT from being emptied."""

    def __init__(self):
        self.lines = ["@echo off", "e:"]
        self.steps = []

    def step(self, name, commands):
        index = len(self.steps)
        self.lines.append(f"D:\\TICKS.COM >D:\\A{index}.TXT")
        for i, command in enumerate(commands):
            self.lines.append(f"{command} >D:\\O{index}_{i}.TXT")
            self.lines.append(f"if errorlevel 1 echo {name} failed >>D:\\RC.TXT")
        self.lines.append(f"D:\\TICKS.COM >D:\\B{index}.TXT")
        self.steps.append((name, len(commands)))
        return index

    def text(self):
        return "\r\n".join(self.lines) + "\r\n"


def ticks(path):
    text = path.read_bytes().decode("ascii", "replace") if path.exists() else ""
    if not text.endswith("\r\n") or not text[:-2].isdigit():
        fail(f"TICKS.COM wrote {text!r} to {path.name}")
    return int(text[:-2])


def run_session(work, batch, timeout):
    (work / "d" / "RUN.BAT").write_bytes(batch.text().encode())
    (work / "RUN.CONF").write_text(CONF.format(c=work / "c", d=work / "d", e=work / "e"))
    # HOME in the work folder keeps a user's DOSBox settings out of it and untouched.
    env = dict(os.environ, HOME=str(work), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    try:
        done = subprocess.run(["dosbox", "-conf", "RUN.CONF", "-noconsole", "-exit"], cwd=work, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        # subprocess kills with SIGKILL, which DOSBox cannot ignore inside a DOS call.
        fail(f"DOSBox did not finish within {timeout} s")
    if done.returncode != 0:
        fail(f"dosbox failed (status {done.returncode}):\n{done.stdout.decode(errors='replace')}")
    rc = work / "d" / "RC.TXT"
    if rc.exists() and rc.read_bytes().strip():
        fail(f"a program exited with a nonzero status: {rc.read_text().strip()}")


def elapsed(work, index):
    d = work / "d"
    return (ticks(d / f"B{index}.TXT") - ticks(d / f"A{index}.TXT")) % TICKS_PER_DAY


def result_line(console, entry, exe, mode):
    # The stub pads a name with NULs; a DOS screen shows them as blanks.
    lines = [line.replace("\0", " ").rstrip() for line in console.replace("\r", "").split("\n")]
    found = [line for line in lines if entry in line and " > " in line]
    if len(found) != 1 or (mode == "test") != found[0].endswith(" - okay") or " - " in found[0][:-7]:
        fail(f"{exe} did not give {entry} cleanly:\n{console}")
    return " ".join(found[0].split())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(HERE.parent / "build"),
                        help="the build folder holding selfx, SELFX.EXE, TICKS.COM and COPYFILE.COM")
    parser.add_argument("--megabytes", type=float, default=1)
    parser.add_argument("--methods", default="2,3,4,5,6,8,9")
    parser.add_argument("--repeat", type=int, default=5,
                        help="run the stub this many times between two readings, for a finer figure")
    parser.add_argument("--floor-repeat", type=int, default=30,
                        help="copies the floor makes between two readings: one takes under a tick")
    parser.add_argument("--timeout", type=int, default=1800, help="seconds for the DOSBox session")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    selfx = build / "selfx"
    tools = [build / "TICKS.COM", build / "COPYFILE.COM"]
    for needed in [selfx] + tools:
        if not needed.exists():
            fail(f"{needed} is missing: build first (cmake --build {build})")
    if not shutil.which("dosbox"):
        fail("DOSBox is not installed (no dosbox on PATH): run scripts/install-deps.sh")
    methods = [int(m) for m in args.methods.split(",")]
    if args.repeat < 1 or args.floor_repeat < 1:
        fail("--repeat and --floor-repeat need 1 or more")

    with tempfile.TemporaryDirectory(prefix="selfx-dos-speed-") as tmp:
        work = Path(tmp)
        corpus = work / "corpus"
        subprocess.run([sys.executable, str(HERE / "corpus.py"), str(corpus), str(args.megabytes)], check=True)
        for folder in ("c", "d", "e"):
            (work / folder).mkdir()
        for tool in tools:
            shutil.copy(tool, work / "d" / tool.name)
        for entry, _ in INPUTS:
            shutil.copy(corpus / entry, work / "c" / entry)

        batch = Batch()
        floor = {}
        for entry, label in INPUTS:
            floor[label] = batch.step(f"COPYFILE {entry}",
                                      [f"D:\\COPYFILE.COM C:\\{entry} E:\\FLOOR.OUT"] * args.floor_repeat)
        runs = []
        for method in methods:
            for entry, label in INPUTS:
                exe = f"{label[0].upper()}{method}.EXE"
                subprocess.run([str(selfx), "make", "--quiet", "--method", str(method), str(work / "c" / exe), entry],
                               cwd=corpus, check=True)
                archive = (work / "c" / exe).stat().st_size - (build / "SELFX.EXE").stat().st_size
                for mode, switch in MODES:
                    index = batch.step(f"{exe} {switch}", [f"C:\\{exe} {switch}"] * args.repeat)
                    runs.append((method, label, entry, exe, archive, mode, index))
        run_session(work, batch, args.timeout)

        floor_seconds = {label: elapsed(work, index) / TICKS_PER_SECOND / args.floor_repeat for label, index in floor.items()}
        print(f"SELFX.EXE under DOSBox, cycles=fixed 100000; {args.megabytes:g} MB each; emulated seconds a run "
              f"(ticks / {TICKS_PER_SECOND} / runs) and the ratio to the floor")
        for label, seconds in floor_seconds.items():
            print(f"floor ({label}): COPYFILE.COM, {args.floor_repeat} copies: {seconds:.4f} s a copy")
        print(f"{'method':>6}  {'input':<7}  {'archive':>9}  {'mode':<7}  {'ticks':>5}  {'seconds':>7}  {'ratio':>6}  result")
        for method, label, entry, exe, archive, mode, index in runs:
            t = elapsed(work, index)
            seconds = t / TICKS_PER_SECOND / args.repeat
            consoles = [(work / "d" / f"O{index}_{i}.TXT").read_bytes().decode("cp437") for i in range(args.repeat)]
            line = result_line(consoles[0], entry, exe, mode)
            if mode == "extract" and (work / "e" / entry).read_bytes() != (corpus / entry).read_bytes():
                fail(f"{exe} /R did not give back {entry} byte for byte")
            print(f"{method:>6}  {label:<7}  {archive:>9}  {mode:<7}  {t:>5}  {seconds:>7.3f}  "
                  f"{seconds / floor_seconds[label]:>6.1f}  {line}", flush=True)
    print("The times are emulated: the same build gives the same figures on any host, to a tick or so.")


if __name__ == "__main__":
    main()
