#!/usr/bin/env python3
"""selfx.exe under Wine, against the Linux selfx: make gives the same bytes for the same
tree and SOURCE_DATE_EPOCH; list and test say the same; extract writes the same files
with the same dates, keeps a file it may not ask about, and refuses the names Windows
would take for a device or for another file.

  wine_test.py SELFX SELFX_EXE WORK_DIR   (WINEPREFIX and WINEDEBUG as the caller sets them)
"""
import os
import random
import shutil
import subprocess
import sys

selfx, selfx_exe, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def linux(*args, cwd=None, env=None, stdin=subprocess.DEVNULL):
    return subprocess.run([selfx, *args], cwd=cwd, env=env, stdin=stdin, capture_output=True, timeout=120)


def windows(*args, cwd=None, env=None, stdin=subprocess.DEVNULL):
    return subprocess.run(["wine", selfx_exe, *args], cwd=cwd, env=env, stdin=stdin, capture_output=True, timeout=120)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def tree(root):
    """Every file and folder under root, with its bytes and its modification time."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            data = open(path, "rb").read() if os.path.isfile(path) else None
            found[os.path.relpath(path, root)] = (data, int(st.st_mtime))
    return found


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
source = os.path.join(work, "tree")
os.makedirs(os.path.join(source, "DOCS"))
files = {"README.TXT": b"line one\nline two\r\n" * 40, "CAF\u00c9.TXT": b"caf\xc3\xa9\n",
         "DOCS/TABLE.DAT": bytes(range(256)) * 64, "DOCS/EMPTY.TXT": b""}
for name, data in files.items():
    with open(os.path.join(source, name), "wb") as f:
        f.write(data)
for i, name in enumerate(sorted(files)):
    os.utime(os.path.join(source, name), (1600000000 + 86400 * i, 1600000000 + 86400 * i))
epoch = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")

# make: the same bytes, the output and the inputs named with / or with \.
os.makedirs(os.path.join(work, "l"))
os.makedirs(os.path.join(work, "w"))
made = linux("make", "-q", os.path.join(work, "l", "GAME.EXE"), "README.TXT", "CAF\u00c9.TXT", "DOCS", cwd=source, env=epoch)
check(made.returncode == 0, "the Linux selfx makes GAME.EXE")
reference = open(os.path.join(work, "l", "GAME.EXE"), "rb").read()
for out, docs in ((windows_path(os.path.join(work, "w", "GAME.EXE")), "DOCS"),
                  (os.path.join(work, "w", "GAME.EXE"), ".\\DOCS\\")):
    made = windows("make", "-q", out, "README.TXT", "CAF\u00c9.TXT", docs, cwd=source, env=epoch)
    got = open(os.path.join(work, "w", "GAME.EXE"), "rb").read() if made.returncode == 0 else b""
    check(made.returncode == 0 and got == reference, f"make {out} ... {docs} gives the Linux bytes")
    check(os.listdir(os.path.join(work, "w")) == ["GAME.EXE"], "make leaves no temporary file beside its output")
piped = windows("make", "-q", "--name", "GAME.EXE", "-", "README.TXT", "CAF\u00c9.TXT", "DOCS", cwd=source, env=epoch)
check(piped.stdout == reference, "make to standard output gives the same bytes, no line end changed")
refused = windows("make", "-q", os.path.join(work, "w", "BAD.EXE"), "NOSUCH.TXT", cwd=source)
check(refused.returncode == 1 and b"NOSUCH.TXT" in refused.stderr and not os.path.exists(os.path.join(work, "w", "BAD.EXE")),
      "make refuses a missing input and leaves no output")

# list and test: what Linux says, for the same file by the same name.
for command in (["list"], ["list", "-1"], ["test"]):
    l, w = linux(*command, "GAME.EXE", cwd=os.path.join(work, "l")), windows(*command, "GAME.EXE", cwd=os.path.join(work, "l"))
    check((l.returncode, l.stdout, l.stderr) == (w.returncode, w.stdout, w.stderr), f"{' '.join(command)} says what Linux says")
w = windows("list", "-1", "G*.EXE", cwd=os.path.join(work, "l"))
check(w.returncode == 0 and b"README.TXT" in w.stdout, "a FILE with wildcards stands for the files it matches")

# extract: the same files and dates, folders too.
linux("extract", "-q", "-d", os.path.join(work, "lx"), os.path.join(work, "l", "GAME.EXE"))
x = windows("extract", "-q", "-d", windows_path(os.path.join(work, "wx")), os.path.join(work, "l", "GAME.EXE"))
check(x.returncode == 0, "extract succeeds")
check(tree(os.path.join(work, "wx")) == tree(os.path.join(work, "lx")) and "CAF\u00c9.TXT" in tree(os.path.join(work, "wx")),
      "extract writes the files Linux writes, with a non-ASCII name, the same dates on files and folders")
p = windows("extract", "-p", os.path.join(work, "l", "GAME.EXE"), "README.TXT")
check(p.returncode == 0 and p.stdout == files["README.TXT"], "extract -p writes the bytes as they are")

# A stored file of several pieces, read at offsets from the descriptor.
big = random.Random(1985).randbytes(700001)
with open(os.path.join(work, "BIG.BIN"), "wb") as f:
    f.write(big)
made = linux("make", "-q", "-m", "2", os.path.join(work, "BIG.EXE"), "BIG.BIN", cwd=work)
p = windows("extract", "-p", os.path.join(work, "BIG.EXE"))
x = windows("extract", "-q", "-d", os.path.join(work, "bigx"), os.path.join(work, "BIG.EXE"))
check(made.returncode == 0 and p.returncode == 0 and p.stdout == big and x.returncode == 0 and
      open(os.path.join(work, "bigx", "BIG.BIN"), "rb").read() == big, "a stored file of 700,001 bytes comes out whole")

# The overwrite question with no console: the file is kept and the run says so.
readme = os.path.join(work, "wx", "README.TXT")
with open(readme, "wb") as f:
    f.write(b"mine")
again = windows("extract", "-d", os.path.join(work, "wx"), os.path.join(work, "l", "GAME.EXE"), "README.TXT")
check(again.returncode == 1 and b"exists; not overwritten" in again.stderr and open(readme, "rb").read() == b"mine",
      "with no terminal an existing file is kept, with a warning")
forced = windows("extract", "-o", "-q", "-d", os.path.join(work, "wx"), os.path.join(work, "l", "GAME.EXE"), "README.TXT")
check(forced.returncode == 0 and open(readme, "rb").read() == files["README.TXT"], "-o overwrites")

# Names Windows resolves its own way, stored by an archive of another program: a
# device with or without an extension, a last dot or blank, a character Windows
# refuses, a device as a subdirectory. Each is refused and counted; the good file comes
# out and nothing else is written.
hostile = {"CON": "P0000001.TXT", "AUX.TXT": "P0000002.TXT", "NUL": "P0000003.TXT", "COM1": "P0000004.TXT",
           "COM9.DAT": "P0000005.TXT", "CONIN$": "P0000006.TXT", "A.": "P0000007.TXT", "B ": "P0000008.TXT",
           "A:B": "P0000009.TXT", "A<B.TXT": "P0000010.TXT", "A|B": "P0000011.TXT", "LPT\xfd": "P0000012.TXT",
           "NUL .TXT": "P0000013.TXT"}
raw = os.path.join(work, "raw")
os.makedirs(os.path.join(raw, "SUBDIR01"))
os.makedirs(os.path.join(raw, "SUBDIR02"))
for placeholder in list(hostile.values()) + ["GOOD.TXT", "SUBDIR01/INSIDE.TXT", "SUBDIR02/CLIMBED.TXT"]:
    with open(os.path.join(raw, placeholder), "wb") as f:
        f.write(b"data\n")
made = linux("make", "-q", "--archive-only", "-m", "2", os.path.join(work, "HOSTILE.ARC"),
             *hostile.values(), "GOOD.TXT", "SUBDIR01", "SUBDIR02", cwd=raw)
archive = bytearray(open(os.path.join(work, "HOSTILE.ARC"), "rb").read())
# A subdirectory of dots climbs out of the folder where a system resolves it.
for name, placeholder in list(hostile.items()) + [("LPT9", "SUBDIR01"), ("...", "SUBDIR02")]:
    at = archive.find(placeholder.encode() + b"\0")
    archive[at:at + 13] = name.encode("latin-1").ljust(13, b"\0")
open(os.path.join(work, "HOSTILE.ARC"), "wb").write(archive)
out = os.path.join(work, "hx")
h = windows("extract", "-d", out, os.path.join(work, "HOSTILE.ARC"))
refusals = h.stderr.count(b"refused")
check(h.returncode == 1, f"extract of hostile names ends with status 1 (got {h.returncode})")
check(refusals == len(hostile) + 2, f"each hostile name and both subdirectories are refused ({refusals} of {len(hostile) + 2})")
outside = [os.path.join(d, f) for d, _, fs in os.walk(work) for f in fs if f == "CLIMBED.TXT" and not d.startswith(raw)]
check(not outside, f"nothing is written outside the folder (found {outside})")
check(sorted(os.listdir(out)) == ["GOOD.TXT"], f"only GOOD.TXT is written (found {sorted(os.listdir(out))})")
check(b"CON: unsafe file name" in h.stderr and b"Windows device COM9" in h.stderr,
      "the DOS devices keep their message; those only Windows has are named")
check(b"last dot or blank" in h.stderr and b"Windows refuses <" in h.stderr, "a last dot and a refused character are told")

# test warns of the same names, as names extract refuses, where Linux has no word.
t = windows("test", os.path.join(work, "HOSTILE.ARC"))
check(t.returncode == 1 and t.stderr.count(b"extract refuses it") == len(hostile) + 2,
      f"test warns of each name extract refuses on Windows (status {t.returncode})")
check(b"Windows device COM9; extract refuses it" in t.stderr, "test gives extract's reason")
lt = linux("test", os.path.join(work, "HOSTILE.ARC"))
# CON, AUX.TXT, NUL, COM1, NUL .TXT, A:B and the dots are DOS's too; the rest only Windows's.
check(lt.stderr.count(b"extract refuses it") == 7 and b"COM9" not in lt.stderr,
      "on Linux test warns only of the names DOS resolves elsewhere")

# selfx dos runs on Linux only, and says so.
d = windows("dos", "GAME.EXE", cwd=os.path.join(work, "l"))
check(d.returncode == 2 and b"Linux only" in d.stderr, "selfx dos says it runs on Linux only")
r = windows("run", "GAME.EXE", "/T", cwd=os.path.join(work, "l"))
l = linux("run", "GAME.EXE", "/T", cwd=os.path.join(work, "l"))
check((r.returncode, r.stdout) == (l.returncode, l.stdout), "selfx run /T runs the stub as on Linux")

if failures:
    print(f"wine_test: {len(failures)} check(s) failed")
    sys.exit(1)
print("wine_test: selfx.exe under Wine agrees with selfx")
