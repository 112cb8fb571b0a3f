#!/usr/bin/env python3
"""Times the real SELFX.EXE under DOSBox: X.EXE /T on 1 MB of text and 1 MB of
binary data, one entry per file, for methods 2, 3, 4, 8 and 9.

    dos_speed.py [--build build] [--megabytes 1] [--methods 2,3,4,8,9] [--repeat 1]

TICKS.COM reads the BIOS tick count before and after the stub, so the time is
DOSBox's emulated time at a fixed 100,000 cycles per millisecond: it does not depend
on the host's speed, only on the instructions the stub executes. One tick is
1/18.2065 s, so each figure is good to about 0.055 s over --repeat runs."""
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
c:
call D:\\RUN.BAT
exit
"""

# The status check sits between the stub and the second TICKS because TICKS sets the
# errorlevel itself. A redirect is performed even when its "if" is false, so RC.TXT is
# always made (empty on success) and `>>` keeps it from being emptied.
def batch(exe, repeat):
    runs = "".join(f"C:\\{exe} /T >D:\\OUT{i}.TXT\r\nif errorlevel 1 echo run {i} failed >>D:\\RC.TXT\r\n"
                   for i in range(repeat))
    return "@echo off\r\nD:\\TICKS.COM >D:\\T0.TXT\r\n" + runs + "D:\\TICKS.COM >D:\\T1.TXT\r\n"


def fail(message):
    sys.exit("dos_speed.py: " + message)


def ticks(path):
    text = path.read_bytes().decode("ascii", "replace")
    if not text.endswith("\r\n") or not text[:-2].isdigit():
        fail(f"TICKS.COM wrote {text!r} to {path.name}")
    return int(text[:-2])


def run_under_dosbox(exe, work, repeat, timeout):
    c, d = work / "c", work / "d"
    for folder in (c, d):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
    shutil.copy(exe, c / exe.name)
    shutil.copy(work / "TICKS.COM", d / "TICKS.COM")
    (d / "RUN.BAT").write_bytes(batch(exe.name, repeat).encode())
    (work / "RUN.CONF").write_text(CONF.format(c=c, d=d))
    # HOME in the work folder keeps a user's DOSBox settings out of it and untouched.
    env = dict(os.environ, HOME=str(work), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    try:
        done = subprocess.run(["dosbox", "-conf", "RUN.CONF", "-noconsole", "-exit"], cwd=work, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        # subprocess kills with SIGKILL, which DOSBox cannot ignore inside a DOS call.
        fail(f"DOSBox did not finish {exe.name} /T within {timeout} s")
    if done.returncode != 0:
        fail(f"dosbox failed (status {done.returncode}) on {exe.name}:\n{done.stdout.decode(errors='replace')}")
    outputs = [d / f"OUT{i}.TXT" for i in range(repeat)]
    for path in [d / "T0.TXT", d / "T1.TXT"] + outputs:
        if not path.exists():
            fail(f"DOSBox ran {exe.name}, but {path.name} was not written")
    consoles = [path.read_bytes().decode("cp437") for path in outputs]
    if (d / "RC.TXT").exists() and (d / "RC.TXT").read_bytes().strip():
        fail(f"{exe.name} /T exited with a nonzero status ({(d / 'RC.TXT').read_text().strip()}):\n{consoles[0]}")
    elapsed = (ticks(d / "T1.TXT") - ticks(d / "T0.TXT")) % TICKS_PER_DAY
    return elapsed, consoles


def result_line(console, entry, exe):
    # The stub pads a name with NULs; a DOS screen shows them as blanks.
    lines = [line.replace("\0", " ").rstrip() for line in console.replace("\r", "").split("\n")]
    found = [line for line in lines if entry in line and " - " in line]
    if len(found) != 1 or not found[0].endswith(" - okay"):
        fail(f"{exe} /T did not report {entry} okay:\n{console}")
    return " ".join(found[0].split())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(HERE.parent / "build"),
                        help="the build folder holding selfx, SELFX.EXE and TICKS.COM")
    parser.add_argument("--megabytes", type=float, default=1)
    parser.add_argument("--methods", default="2,3,4,8,9")
    parser.add_argument("--repeat", type=int, default=1,
                        help="run the stub this many times between the two readings, for a finer figure")
    parser.add_argument("--timeout", type=int, default=600, help="seconds for one DOSBox run")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    selfx, ticks_com = build / "selfx", build / "TICKS.COM"
    for needed in (selfx, ticks_com):
        if not needed.exists():
            fail(f"{needed} is missing: build first (cmake --build {build})")
    if not shutil.which("dosbox"):
        fail("DOSBox is not installed (no dosbox on PATH): run scripts/install-deps.sh")
    methods = [int(m) for m in args.methods.split(",")]
    if args.repeat < 1:
        fail("--repeat needs 1 or more")

    with tempfile.TemporaryDirectory(prefix="selfx-dos-speed-") as tmp:
        work = Path(tmp)
        corpus = work / "corpus"
        subprocess.run([sys.executable, str(HERE / "corpus.py"), str(corpus), str(args.megabytes)], check=True)
        shutil.copy(ticks_com, work / "TICKS.COM")
        print(f"X.EXE /T under DOSBox, cycles=fixed 100000; {args.megabytes:g} MB each, {args.repeat} run(s); "
              f"emulated seconds a run (ticks / {TICKS_PER_SECOND} / runs)")
        print(f"{'method':>6}  {'input':<7}  {'archive':>9}  {'ticks':>5}  {'seconds':>7}  result")
        for method in methods:
            for entry, label in INPUTS:
                exe = work / f"{label[0].upper()}{method}.EXE"
                subprocess.run([str(selfx), "make", "--quiet", "--method", str(method), str(exe), entry],
                               cwd=corpus, check=True)
                packed = exe.stat().st_size - (build / "SELFX.EXE").stat().st_size
                elapsed, consoles = run_under_dosbox(exe, work, args.repeat, args.timeout)
                line = [result_line(console, entry, exe.name) for console in consoles][0]
                seconds = elapsed / TICKS_PER_SECOND / args.repeat
                print(f"{method:>6}  {label:<7}  {packed:>9}  {elapsed:>5}  {seconds:>7.3f}  {line}", flush=True)
    print("The times are emulated: the same build gives the same figures on any host, to a tick or so.")


if __name__ == "__main__":
    main()
