#!/usr/bin/env python3
"""The README's picture of the page: examples/ packed into DEMO.EXE, opened in headless
Chromium and tested, then one of its files saved.

    screenshot.py [--selfx build/selfx] [--web build/web] [--out docs/page.png]"""
import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import browser  # noqa: E402


def main():
    root = HERE.parent.parent
    parser = argparse.ArgumentParser()
    parser.add_argument("--selfx", default=str(root / "build" / "selfx"))
    parser.add_argument("--web", default=str(root / "build" / "web"))
    parser.add_argument("--out", default=str(root / "docs" / "page.png"))
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--chromedriver", default=shutil.which("chromedriver") or "chromedriver")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="selfx-screenshot-") as tmp:
        work = Path(tmp)
        subprocess.run([str(Path(args.selfx).resolve()), "make", "--quiet", str(work / "DEMO.EXE"), "README.TXT",
                        "DOCS"], cwd=root / "examples", check=True)
        programs = {"browser": args.chromium, "driver": args.chromedriver}
        with browser.Page(Path(args.web), "http", "chromium", programs, work) as page:
            page.window_size(1200, 640)
            page.load()
            page.choose_file(work / "DEMO.EXE")
            page.wait_listed()
            page.click_and_wait("test-all")
            page.driver.screenshot(args.out)
    print("wrote", args.out)


if __name__ == "__main__":
    main()
