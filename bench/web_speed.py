#!/usr/bin/env python3
"""Times the page decoding a 32 MB method 9 entry in headless Chromium against the
native `selfx extract -p` of the same file, and prints the ratio.

    web_speed.py [--selfx build/selfx] [--web build/web] [--megabytes 32] [--runs 5]
                 [--chromium PATH] [--chromedriver PATH]

The page's time is the decoding inside its Worker, from the call into the module to the
last decoded byte in the page's memory (reading the file into the page comes before
it), and again until those bytes are in the Blob that a download takes; the native
time is the whole command. Each is the best of the runs, each run in a fresh page;
"decoded again" decodes the entry again in one page, whose memory for the decoded bytes
is then in place (the first time, the system maps that memory page by page, which
costs about a quarter of the decoding time again). A ratio of 1 means
the page decodes as fast as the native reader; the goal is at least 0.5."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "web"))


def native_seconds(selfx, archive, runs):
    best = float("inf")
    for _ in range(runs):
        started = time.perf_counter()
        subprocess.run([selfx, "extract", "-p", str(archive)], check=True, stdout=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - started)
    return best


def page_seconds(page, archive, runs, keep, until="decodeMs", again=False):
    """Best decoding time in the page: keep=True as a download decodes, else as a test;
    until "readyMs", up to the download's Blob. Each run in a freshly loaded page, or
    with again, the same entry decoded again in one page, whose memory is then warm."""
    best = float("inf")
    for run in range(runs):
        if run == 0 or not again:
            page.load()
            page.choose_file(archive)
            page.wait_listed()
        else:
            page.set_password("x")  # a new password forgets what was decoded
            page.set_password("")
        if keep:
            page.download_entry(0)
        else:
            page.click_and_wait("test-all")
        verdict, ms = page.driver.execute_script(
            "const tr = document.querySelector('#entries tbody tr'); return [tr.dataset.verdict, tr.dataset[arguments[0]]]",
            until)
        if verdict != "0":
            raise SystemExit("the page did not decode the entry right (verdict %s)" % verdict)
        if not again or run > 0:
            best = min(best, float(ms) / 1000)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--selfx", default=str(HERE.parent / "build" / "selfx"))
    parser.add_argument("--web", default=str(HERE.parent / "build" / "web"))
    parser.add_argument("--megabytes", type=float, default=32)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--chromedriver", default=shutil.which("chromedriver") or "chromedriver")
    args = parser.parse_args()
    import browser  # Debian's python3-selenium, through /usr/bin/python3

    selfx = str(Path(args.selfx).resolve())
    with tempfile.TemporaryDirectory(prefix="selfx-web-speed-") as tmp:
        work = Path(tmp)
        subprocess.run([sys.executable, str(HERE / "corpus.py"), str(work), str(args.megabytes)], check=True)
        subprocess.run([selfx, "make", "--quiet", "--method", "9", "BENCH.EXE", "TEXT.TXT"], cwd=work, check=True)
        archive = work / "BENCH.EXE"
        size = (work / "TEXT.TXT").stat().st_size
        native = native_seconds(selfx, archive, args.runs)
        with browser.Page(Path(args.web), "http", args.chromium, args.chromedriver, work) as page:
            decoded = page_seconds(page, archive, args.runs, keep=True)
            again = page_seconds(page, archive, args.runs + 1, keep=True, again=True)
            ready = page_seconds(page, archive, args.runs, keep=True, until="readyMs")
            tested = page_seconds(page, archive, args.runs, keep=False)
    mb = size / 1e6
    print("method 9 entry of %.1f MB, best of %d runs" % (mb, args.runs))
    print("  native  selfx extract -p      %7.3f s  %7.1f MB/s" % (native, mb / native))
    print("  page    decoded for download  %7.3f s  %7.1f MB/s  ratio %.2f" % (decoded, mb / decoded, native / decoded))
    print("  page    decoded again         %7.3f s  %7.1f MB/s  ratio %.2f" % (again, mb / again, native / again))
    print("  page    and in a Blob         %7.3f s  %7.1f MB/s  ratio %.2f" % (ready, mb / ready, native / ready))
    print("  page    tested (CRC only)     %7.3f s  %7.1f MB/s  ratio %.2f" % (tested, mb / tested, native / tested))
    print("goal: a ratio of at least 0.50 for the decoding")


if __name__ == "__main__":
    main()
