#!/usr/bin/env python3
"""Times the reading of every LZW method side by side with uncompress on the same bytes,
and prints the median ratios with the goal:

  methods 5, 6, 8:  selfx extract -p FILE.EXE > /dev/null  against  uncompress -c of compress -b12
  method 9:         selfx extract -p FILE.EXE > /dev/null  against  uncompress -c of compress -b13

and the same for selfx run FILE.EXE /P (the stub's own run on the host, the same decoders),
with each method's peak memory (the larger of the two commands' maximum resident set).

    lzw_read.py [--selfx build/selfx] [--megabytes 16 256] [--methods 5 6 8 9] [--runs 5] [--no-run] [--work DIR]

The corpora are the machine's own files, cut to each size: text (headers from
/usr/include, man pages, files of /usr/share/doc) and binaries (executables of /usr/bin
and shared libraries of /usr/lib), a file from each source in turn, at most 1 MB of one
file. A ratio above 1 means selfx took less time; the goal is at least 2."""
import argparse
import gzip
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
GOAL = 2.0
MEMORY_GOAL = 16 << 20
PIECE = 1 << 20

TEXT_SOURCES = ("/usr/include", "/usr/share/man", "/usr/share/doc")
BINARY_SOURCES = ("/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/lib")


def files_under(root, want):
    found = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            path = Path(folder) / name
            if path.is_symlink() or not path.is_file():
                continue
            if want(path):
                found.append(path)
    return found


def is_text(path):
    if path.suffix in (".h", ".hpp", ".txt", ".md", ".html", ".gz") or path.parts[:4] == ("/", "usr", "share", "man"):
        return True
    return path.parts[:4] == ("/", "usr", "share", "doc") and path.suffix in ("", ".rst", ".org", ".Debian")


def is_binary(path):
    if path.parts[:3] == ("/", "usr", "lib") and ".so" not in path.name:
        return False
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def contents(path):
    try:
        data = path.read_bytes()
        if path.suffix == ".gz":
            data = gzip.decompress(data)
    except (OSError, EOFError, gzip.BadGzipFile):
        return b""
    return data[:PIECE]


def write_corpus(target, size, sources, want):
    """A file from each source in turn until the size is reached; from the start again
    when the sources run dry."""
    if target.exists() and target.stat().st_size == size:
        return
    lists = [files_under(root, want) for root in sources]
    lists = [l for l in lists if l]
    written = 0
    with open(target, "wb") as out:
        while written < size:
            before = written
            for i in range(max(len(l) for l in lists)):
                for l in lists:
                    if i < len(l) and written < size:
                        piece = contents(l[i])[:size - written]
                        out.write(piece)
                        written += len(piece)
                if written >= size:
                    break
            if written == before:
                sys.exit(f"no readable files under {sources}")


def seconds(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, check=True, cwd=cwd, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def median_ratio(ours, theirs, runs, cwd):
    """Their time over ours, the median over pairs of runs taken one right after the other."""
    seconds(ours, cwd)
    seconds(theirs, cwd)
    return statistics.median(seconds(theirs, cwd) / seconds(ours, cwd) for _ in range(runs))


def peak_memory(command, cwd):
    """The command's maximum resident set, in bytes, as GNU time measures it: its own,
    not the forking Python's."""
    report = subprocess.run(["/usr/bin/time", "-f", "%M", *command], check=True, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    return int(report.split()[-1]) * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--selfx", default=str(HERE.parent / "build" / "selfx"))
    parser.add_argument("--megabytes", type=int, nargs="+", default=[16, 256])
    parser.add_argument("--methods", type=int, nargs="+", default=[5, 6, 8, 9])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--no-run", action="store_true", help="time extract -p only, not selfx run /P")
    parser.add_argument("--work", type=Path, default=HERE.parent / "build" / "bench" / "lzw",
                        help="where the corpora and archives go (kept for the next run)")
    args = parser.parse_args()
    selfx = str(Path(args.selfx).resolve())
    work = args.work.resolve()
    work.mkdir(parents=True, exist_ok=True)
    # The decoders run on one processor; both sides are timed on the same one.
    every = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else None
    if every:
        os.sched_setaffinity(0, {sorted(every)[-1]})

    rows = []
    for mb in args.megabytes:
        for kind, sources, want in (("text", TEXT_SOURCES, is_text), ("binary", BINARY_SOURCES, is_binary)):
            corpus = f"{'TXT' if kind == 'text' else 'BIN'}{mb}.DAT"
            write_corpus(work / corpus, mb << 20, sources, want)
            for bits in sorted({13 if m == 9 else 12 for m in args.methods}):
                subprocess.run(f"compress -b{bits} -c {corpus} > B{bits}.Z", shell=True, check=True, cwd=work)
            for method in args.methods:
                bits = 13 if method == 9 else 12
                subprocess.run([selfx, "make", "--quiet", "--method", str(method), "L.EXE", corpus],
                               check=True, cwd=work)
                subprocess.run(f"{selfx} extract -p L.EXE | cmp -s - {corpus}", shell=True, check=True, cwd=work)
                uncompress = ["uncompress", "-c", f"B{bits}.Z"]
                extract = [selfx, "extract", "-p", "L.EXE"]
                run = [selfx, "run", "L.EXE", "/P"]
                what = f"{kind} {mb} MB method {method}"
                ratio = median_ratio(extract, uncompress, args.runs, work)
                ratio_run = None if args.no_run else median_ratio(run, uncompress, args.runs, work)
                memory = max(peak_memory(extract, work), 0 if args.no_run else peak_memory(run, work))
                rows.append((what, ratio, ratio_run, memory))
                print(f"  {what}: {ratio:.2f}", file=sys.stderr, flush=True)
            for bits in (12, 13):
                (work / f"B{bits}.Z").unlink(missing_ok=True)
    (work / "L.EXE").unlink(missing_ok=True)

    print(f"uncompress -c time / selfx time (goal {GOAL:.1f}), peak memory (goal under {MEMORY_GOAL >> 20} MB)")
    print(f"{'corpus and method':<28} {'extract -p':>10} {'run /P':>7} {'peak MB':>8}")
    for what, ratio, ratio_run, memory in rows:
        low = ratio < GOAL or (ratio_run is not None and ratio_run < GOAL) or memory >= MEMORY_GOAL
        run_text = "-" if ratio_run is None else f"{ratio_run:.2f}"
        print(f"{what:<28} {ratio:10.2f} {run_text:>7} {memory / (1 << 20):8.1f}{'  below goal' if low else ''}")


if __name__ == "__main__":
    main()
