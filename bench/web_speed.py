#!/usr/bin/env python3
"""Times the page giving a download of a 32 MB method 9 entry in a browser against the
native `selfx extract` of the same file, native and page runs alternated, and prints the
median ratios and every run's ratio for the first download.

    web_speed.py [--selfx build/selfx] [--web build/web] [--megabytes 32] [--runs 7]
                 [--engine chromium|firefox|webkit] [--cpus 6,7]
                 [--browser PATH] [--driver PATH] [--xvfb PATH]

Each run times the native command, then a fresh page: it waits until the page's decoder
is ready (a person takes longer than that to choose a file), gives it the file and
downloads the entry, the first download of the file. Then the native command again and
the same page decoding it again, then native once more and the page testing it (CRC
only, nothing kept). Each page time is side by side with the native time just before it,
as a ratio: native seconds over page seconds, so 1 means as fast as the native reader,
and the goal is at least 0.5 for the first download in every run.

The first download is timed as a person waits for it: from the file given to the page
to its table shown (reading the file into the page, finding the archive, listing it),
and from the click on the entry's name to its link ready to download (decoding, and the
bytes in the Blob the download takes), both on the page's own clock; the time between
the two, the benchmark's own (or a person's) before the click, is left out. Its native
side is `selfx extract -d` into a fresh folder in memory (/dev/shm where there is one):
the whole command, which reads the file, finds the archive and keeps every decoded byte,
as a download keeps them in the browser's memory. The parts come out too: "decoded for
download" is the decoding alone, inside the page's Worker from the call into the module
to the last decoded byte in the page's memory (the figure this benchmark gave before),
and "and in a Blob" runs on until those bytes are in the Blob. A test keeps nothing, so
its side is `selfx extract -p` to /dev/null; the decoding's ratio to `extract -p` is
printed too. --cpus pins the browser, its driver and selfx to those processors (by
default the last two this process may use), so that other work on the machine is not
timed."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "web"))
GOAL = 0.5


def native_seconds(selfx, archive, kept=None):
    """The whole command: to /dev/null, or with kept, into that folder, made afresh."""
    if kept:
        shutil.rmtree(kept, ignore_errors=True)
    command = [selfx, "extract", "-q", "-d", str(kept), str(archive)] if kept else [selfx, "extract", "-p", str(archive)]
    started = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - started


def page_seconds(page, *times):
    """The entry's times as its row holds them, in seconds."""
    verdict, *ms = page.script(
        "const tr = document.querySelector('#entries tbody tr');"
        "return [tr.dataset.verdict, ...arguments[0].map((k) => tr.dataset[k])]", list(times))
    if verdict != "0":
        raise SystemExit("the page did not decode the entry right (verdict %s)" % verdict)
    return [float(t) / 1000 for t in ms]


def one_run(selfx, page, archive, kept, original):
    """{measure: (native seconds, page seconds)} for one run, alternated."""
    run = {}
    to_null = native_seconds(selfx, archive)
    native = native_seconds(selfx, archive, kept)
    page.load()
    page.wait(lambda: page.script("return document.body.dataset.decoder === 'ready'"), "the page's decoder")
    page.choose_file(archive)
    page.wait_listed()
    if page.download_entry(0) != original:
        raise SystemExit("the page's download differs from the file that went in")
    listed = float(page.script("return document.body.dataset.listedMs")) / 1000
    download, decoded, ready = page_seconds(page, "downloadMs", "decodeMs", "readyMs")
    run["file given to download"] = (native, listed + download)
    run["parts"] = (listed, download, decoded, ready)
    run["decoded for download"] = (native, decoded)
    run["and in a Blob"] = (native, ready)
    run["decoded, to extract -p"] = (to_null, decoded)
    native = native_seconds(selfx, archive, kept)
    page.set_password("x")  # a new password forgets what was decoded
    page.set_password("")
    page.download_entry(0)
    run["decoded again"] = (native, page_seconds(page, "decodeMs")[0])
    native = native_seconds(selfx, archive)
    page.set_password("x")  # or the test takes the download's result
    page.set_password("")
    page.click_and_wait("test-all")
    run["tested (CRC only)"] = (native, page_seconds(page, "decodeMs")[0])
    return run


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--selfx", default=str(HERE.parent / "build" / "selfx"))
    parser.add_argument("--web", default=str(HERE.parent / "build" / "web"))
    parser.add_argument("--megabytes", type=float, default=32)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--engine", default="chromium", choices=("chromium", "firefox", "webkit"))
    parser.add_argument("--cpus", help="processors to pin to, as 6,7 (default: the last two this process may use)")
    parser.add_argument("--browser", help="default: chromium, firefox-esr or WebKitGTK's MiniBrowser")
    parser.add_argument("--driver", help="default: chromedriver or WebKitWebDriver")
    parser.add_argument("--xvfb", default=shutil.which("Xvfb"))
    args = parser.parse_args()
    import browser  # Debian's python3-selenium, through /usr/bin/python3

    defaults = {"chromium": (shutil.which("chromium"), shutil.which("chromedriver")),
                "firefox": (shutil.which("firefox-esr"), None),
                "webkit": ("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", shutil.which("WebKitWebDriver"))}
    browser_path, driver_path = defaults[args.engine]
    programs = {"browser": args.browser or browser_path, "driver": args.driver or driver_path, "xvfb": args.xvfb}
    selfx = str(Path(args.selfx).resolve())
    every = sorted(os.sched_getaffinity(0))
    cpus = [int(c) for c in args.cpus.split(",")] if args.cpus else every[-2:]
    os.sched_setaffinity(0, cpus)  # the browser, its driver and selfx start from here
    runs = []
    with tempfile.TemporaryDirectory(prefix="selfx-web-speed-") as tmp:
        work = Path(tmp)
        subprocess.run([sys.executable, str(HERE / "corpus.py"), str(work), str(args.megabytes)], check=True)
        subprocess.run([selfx, "make", "--quiet", "--method", "9", "BENCH.EXE", "TEXT.TXT"], cwd=work, check=True)
        archive = work / "BENCH.EXE"
        original = (work / "TEXT.TXT").read_bytes()
        size = len(original)
        memory = Path("/dev/shm")
        with tempfile.TemporaryDirectory(prefix="selfx-web-speed-", dir=memory if memory.is_dir() else work) as kept:
            with browser.Page(Path(args.web), "http", args.engine, programs, work) as page:
                for _ in range(args.runs):
                    runs.append(one_run(selfx, page, archive, Path(kept) / "out", original))
    mb = size / 1e6
    print("method 9 entry of %.1f MB in %s on processors %s, medians of %d alternated runs"
          % (mb, args.engine, ",".join(map(str, cpus)), args.runs))
    for name, measure in (("extract -d (kept)", "decoded for download"), ("extract -p", "tested (CRC only)")):
        native = statistics.median(run[measure][0] for run in runs)
        print("  native  selfx %-15s %7.3f s  %7.1f MB/s" % (name, native, mb / native))
    for measure in (m for m in runs[0] if m != "parts"):
        seconds = statistics.median(run[measure][1] for run in runs)
        ratio = statistics.median(n / p for n, p in (run[measure] for run in runs))
        print("  page    %-22s %7.3f s  %7.1f MB/s  ratio %.2f" % (measure, seconds, mb / seconds, ratio))
    listed, download, decoded, ready = (statistics.median(run["parts"][k] for run in runs) for k in range(4))
    print("  first download's parts: table shown %.3f s, then click to link %.3f s (decoding %.3f s, Blob %.3f s)"
          % (listed, download, decoded, ready - decoded))
    first = [n / p for n, p in (run["file given to download"] for run in runs)]
    print("  first download, each run:   " + " ".join("%.2f" % r for r in first))
    print("  its decoding alone:         " + " ".join("%.2f" % (n / p) for n, p in
                                                     (run["decoded for download"] for run in runs)))
    print("  the decoding to extract -p: " + " ".join("%.2f" % (n / p) for n, p in
                                                     (run["decoded, to extract -p"] for run in runs)))
    print("goal: a ratio of at least %.2f for the first download (file given to download ready) in every run: %s"
          % (GOAL, "met" if min(first) >= GOAL else "NOT met (lowest %.2f)" % min(first)))


if __name__ == "__main__":
    main()
