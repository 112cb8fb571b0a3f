#!/usr/bin/env python3
"""The page in a browser engine (Chromium, Firefox or WebKit): opens files of each
layout, checks the table, the bytes behind every download link, "Download all", and
what damaged files and wrong passwords get.

    page_test.py --web build/web --selfx build/selfx --engine chromium|firefox|webkit
                 --browser PATH [--driver PATH] [--xvfb PATH] --served http|file [unittest options]

--served http serves build/web on 127.0.0.1; file opens index.html from disk. An engine
whose programs are missing is skipped with a word and the status 77."""
import argparse
import importlib.util
import io
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import browser  # noqa: E402

ARGS = None
PAGE = None          # the browser.Page, shared by every test
FIXTURES = None      # Path of the files made once


def selfx_make(out, *inputs, cwd, options=()):
    subprocess.run([ARGS.selfx, "make", "--quiet", *options, str(out), *inputs], cwd=cwd, check=True)


def behind_7684_image(archive):
    """A 32-byte MZ header, a 7,684-byte load image, then the archive."""
    image = 7684
    module = 32 + image
    header = bytearray(32)
    header[0:2] = b"MZ"
    struct.pack_into("<HHH", header, 2, module % 512, (module + 511) // 512, 0)
    struct.pack_into("<H", header, 8, 2)  # header paragraphs
    return bytes(header) + bytes(range(256)) * (image // 256) + bytes(image % 256) + archive


def archive_whose_tail_lies_at_our_place(archive):
    """An MZ header of 2 paragraphs whose load module ends at 4,171, where the archive
    begins with a stored FIRST.TXT of 3,000 bytes, so that its second header lies at
    7,200, where our stub's archive would begin."""
    module = 4171
    mz = bytearray(32)
    mz[0:2] = b"MZ"
    struct.pack_into("<HHH", mz, 2, module % 512, (module + 511) // 512, 0)
    struct.pack_into("<H", mz, 8, 2)
    first = bytes(range(256)) * 11 + bytes(range(184))
    front = bytes(mz) + bytes(module - 32)
    return front + header(2, "FIRST.TXT", len(first), crc16(first), len(first)) + first + archive


def header(method, name, coded, crc, original, date=0x5821, time=0x6000):
    """An entry header as the format stores it."""
    return struct.pack("<BB13sIHHHI", 0x1A, method, name.encode("cp437"), coded, date, time, crc, original)


END = b"\x1a\x00"


def crc16(data, crc=0):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def crc16_of_zeros(crc, n):
    """The CRC-16 after n more zero bytes: zero bytes permute the register's states, so
    one walk round the cycle from crc gives every count."""
    cycle = [crc]
    state = crc16(b"\0", crc)
    while state != crc:
        cycle.append(state)
        state = crc16(b"\0", state)
    return cycle[n % len(cycle)]


# A packed entry of 17 MB that decodes to more than 2 GiB: "BOMB", a zero, then runs of
# 254 more zeros, two bytes each (the marker 0x90 and a count of 255).
BOMB_RUNS = 8_500_000
BOMB_SIZE = 4 + 1 + 254 * BOMB_RUNS


def bomb_archive():
    data = b"BOMB\0" + b"\x90\xff" * BOMB_RUNS
    crc = crc16_of_zeros(crc16(b"BOMB"), 1 + 254 * BOMB_RUNS)
    return header(3, "BOMB.BIN", len(data), crc, BOMB_SIZE) + data + END


MANY = 100_000


def make_fixtures(root):
    src = root / "src"
    (src / "DOCS").mkdir(parents=True)
    files = {
        "README.TXT": b"A small text, as a DOS program would ship it.\r\n" * 40,
        "NUMBERS.DAT": bytes((i * 7 + (i >> 5)) & 0xFF for i in range(50000)),
        "RANDOM.BIN": os.urandom(3000),
        "DOCS/CAF\u00c9.TXT": "Caf\u00e9 cr\u00e8me, na\u00efve r\u00e9sum\u00e9.\r\n".encode() * 30,
        "DOCS/EMPTY.TXT": b"",
    }
    stamp = 1700000000
    for name, data in files.items():
        path = src / name
        path.write_bytes(data)
        os.utime(path, (stamp, stamp))
    os.utime(src / "DOCS", (stamp, stamp))
    inputs = ["README.TXT", "NUMBERS.DAT", "RANDOM.BIN", "DOCS"]
    selfx_make(root / "GAME.EXE", *inputs, cwd=src)
    selfx_make(root / "GAME.ARC", *inputs, cwd=src, options=["--archive-only"])
    (root / "OLD.EXE").write_bytes(behind_7684_image((root / "GAME.ARC").read_bytes()))
    selfx_make(root / "SECRET.EXE", "README.TXT", "NUMBERS.DAT", cwd=src, options=["--password", "Geheim", "--method", "9"])
    selfx_make(root / "ONE.ARC", "NUMBERS.DAT", cwd=src, options=["--archive-only", "--method", "9"])
    one = bytearray((root / "ONE.ARC").read_bytes())
    damaged = bytearray(one)
    for at in range(29 + 200, 29 + 260):
        damaged[at] ^= 0x5A
    (root / "DAMAGED.ARC").write_bytes(bytes(damaged))
    (root / "CUT.ARC").write_bytes(bytes(one[: len(one) // 2]))
    (root / "PLAIN.TXT").write_bytes(b"Just a text file, no archive in it.\n" * 20)
    # A hostile name: the first entry's name field made "CON.TXT", a DOS device.
    hostile = bytearray((root / "GAME.ARC").read_bytes())
    hostile[2:15] = b"CON.TXT".ljust(13, b"\0")
    (root / "HOSTILE.ARC").write_bytes(bytes(hostile))
    # The subdirectory DOCS renamed "....", which DOSBox resolves three folders up.
    climbing = (root / "GAME.ARC").read_bytes().replace(b"\x1a\x1eDOCS\0", b"\x1a\x1e....\0", 1)
    (root / "CLIMB.ARC").write_bytes(climbing)
    (root / "TAIL.EXE").write_bytes(archive_whose_tail_lies_at_our_place((root / "GAME.ARC").read_bytes()))
    # Method 7, which no decoder takes: the first entry's method byte made 7.
    seven = bytearray((root / "GAME.ARC").read_bytes())
    seven[1] = 7
    (root / "SEVEN.ARC").write_bytes(bytes(seven))
    for method in METHODS:
        selfx_make(root / ("M%d.EXE" % method), "README.TXT", "NUMBERS.DAT", "DOCS", cwd=src,
                   options=["--method", str(method)])
    # The first entry's CRC field changed: its data decodes whole, and fails the check.
    bad_crc = bytearray((root / "GAME.ARC").read_bytes())
    bad_crc[23] ^= 0xFF
    (root / "BADCRC.ARC").write_bytes(bytes(bad_crc))
    (root / "BOMB.ARC").write_bytes(bomb_archive())
    (root / "MANY.ARC").write_bytes(b"".join(header(2, "E%07d.TXT" % i, 0, 0, 0) for i in range(MANY)) + END)
    make_doubled_names(root)
    return {name.split("/")[-1]: data for name, data in files.items()}


def make_doubled_names(root):
    """NAMES.ARC: archives run together, so that names come twice and a file has a
    folder's name: README.TXT, DOCS\\X.TXT, a second README.TXT, DOCS\\ again with a
    second X.TXT and a new Y.TXT, a file DOCS, then a file ABC and a folder ABC\\."""
    parts = {
        "first": {"README.TXT": b"first readme\r\n", "DOCS/X.TXT": b"first x\r\n"},
        "second": {"README.TXT": b"second readme\r\n", "DOCS/X.TXT": b"second x\r\n", "DOCS/Y.TXT": b"y\r\n"},
        "file": {"DOCS": b"a file named DOCS\r\n", "ABC": b"a file named ABC\r\n"},
        "folder": {"ABC/Z.TXT": b"z\r\n"},
    }
    archive = b""
    for part, files in parts.items():
        top = root / "names" / part
        for name, data in files.items():
            (top / name).parent.mkdir(parents=True, exist_ok=True)
            (top / name).write_bytes(data)
        selfx_make(root / "names" / (part + ".ARC"), "-C", str(top), cwd=root, options=["--archive-only"])
        archive = archive[:-2] + (root / "names" / (part + ".ARC")).read_bytes()
    (root / "NAMES.ARC").write_bytes(archive)


ORIGINALS = None
# Every method selfx make can write.
METHODS = (1, 2, 3, 4, 5, 6, 8, 9)
# Who reads the chosen file into the page's Worker, by engine and the way the page was
# opened: the Worker itself, or the page, which hands it a copy where the engine lets
# the Worker read no File (WebKit, from a Blob URL on a page opened from disk). Every
# engine here has CompressionStream("deflate-raw"): the .zip's deflated entries show it.
READ_BY = {("webkit", "file"): "page"}


class PageTest(unittest.TestCase):
    def open(self, name, password=""):
        PAGE.load()
        PAGE.choose_file(FIXTURES / name)
        rows = PAGE.wait_listed()
        if password:
            PAGE.set_password(password)
        return rows

    def check_table(self, rows, subdirectory="DOCS"):
        names = [r["name"] for r in rows]
        self.assertEqual(names, ["README.TXT", "NUMBERS.DAT", "RANDOM.BIN", "CAF\u00c9.TXT", "EMPTY.TXT"])
        by_name = {r["name"]: r for r in rows}
        self.assertEqual(by_name["CAF\u00c9.TXT"]["subdirectory"], subdirectory)
        self.assertEqual(by_name["README.TXT"]["subdirectory"], "")
        for r in rows:
            self.assertEqual(int(r["original"].replace(",", "")), len(ORIGINALS[r["name"]]))
            self.assertRegex(r["method"], r"^[1-9] (stored|packed|squeezed|crunched|squashed)$")
            self.assertRegex(r["date"], r"^\d{4}-\d\d-\d\d$")
            self.assertRegex(r["time"], r"^\d\d:\d\d:\d\d$")
            self.assertRegex(r["crc"], r"^[0-9A-F]{4}$")
        local = time.localtime(1700000000)
        self.assertEqual(by_name["README.TXT"]["date"], time.strftime("%Y-%m-%d", local))
        self.assertEqual(by_name["README.TXT"]["time"], time.strftime("%H:%M:%S", local))
        self.assertEqual(by_name["RANDOM.BIN"]["method"], "2 stored")
        self.assertEqual(by_name["RANDOM.BIN"]["saved"], "0%")
        readme = by_name["README.TXT"]
        coded, original = (int(readme[k].replace(",", "")) for k in ("coded", "original"))
        self.assertEqual(readme["saved"], "%d%%" % round(100 - 100 * coded / original))

    def check_downloads(self, rows):
        for r in rows:
            with self.subTest(name=r["name"]):
                data = PAGE.download_entry(r["index"])
                self.assertEqual(data, ORIGINALS[r["name"]])
                self.assertEqual(PAGE.rows()[r["index"]]["tested"], "\u2713")

    def test_self_extracting_file(self):
        rows = self.open("GAME.EXE")
        # The archive lies behind the stub: the file less its bare archive.
        stub = (FIXTURES / "GAME.EXE").stat().st_size - (FIXTURES / "GAME.ARC").stat().st_size
        self.assertIn(f"archive found at offset {stub:,}", PAGE.where())
        self.check_table(rows)
        self.check_downloads(rows)

    def test_the_file_is_read_where_the_engine_allows_it(self):
        for name in ("GAME.EXE", "PLAIN.TXT"):
            with self.subTest(name=name):
                PAGE.load()
                PAGE.choose_file(FIXTURES / name)
                PAGE.wait_listed()
                self.assertEqual(PAGE.script("return document.body.dataset.readBy"),
                                 READ_BY.get((ARGS.engine, ARGS.served), "worker"))
                self.assertNotIn("could not be read", PAGE.problems())

    def test_bare_archive_and_test_all(self):
        rows = self.open("GAME.ARC")
        self.assertIn("archive found at offset 0", PAGE.where())
        self.check_table(rows)
        PAGE.click_and_wait("test-all")
        self.assertEqual([r["tested"] for r in PAGE.rows()], ["\u2713"] * 5)
        self.assertEqual(PAGE.problems(), "")
        self.assertEqual(PAGE.text("summary"), "Tested 5 files: all good.")

    def test_7684_byte_image_dropped_on_the_page(self):
        PAGE.load()
        PAGE.drop_file("OLD.EXE", (FIXTURES / "OLD.EXE").read_bytes())
        rows = PAGE.wait_listed()
        self.assertIn("archive found at offset 7,716", PAGE.where())
        self.check_table(rows)
        self.check_downloads(rows[:2])

    def test_download_all_keeps_folders_names_and_dates(self):
        self.open("GAME.EXE")
        data = PAGE.download_all()
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(sorted(z.namelist()), sorted(
                ["DOCS/", "README.TXT", "NUMBERS.DAT", "RANDOM.BIN", "DOCS/CAF\u00c9.TXT", "DOCS/EMPTY.TXT"]))
            for info in z.infolist():
                self.assertEqual(info.date_time, time.localtime(1700000000)[:6])
                if not info.is_dir():
                    self.assertEqual(z.read(info), ORIGINALS[info.filename.split("/")[-1]])
            # Deflated where that makes a file smaller, stored where it does not.
            methods = {info.filename: info.compress_type for info in z.infolist()}
            self.assertEqual(methods["README.TXT"], zipfile.ZIP_DEFLATED)
            self.assertEqual(methods["NUMBERS.DAT"], zipfile.ZIP_DEFLATED)
            self.assertEqual(methods["RANDOM.BIN"], zipfile.ZIP_STORED)
            self.assertEqual(methods["DOCS/EMPTY.TXT"], zipfile.ZIP_STORED)
        self.assertEqual(unzip_test(data), 0)
        # The real download: the file lands under the archive's name.
        landed = PAGE.wait_download("GAME.zip")
        self.assertEqual(landed, data)

    def test_a_download_lands_under_its_name(self):
        rows = self.open("GAME.ARC")
        index = [r["name"] for r in rows].index("CAF\u00c9.TXT")
        PAGE.download_entry(index)
        self.assertEqual(PAGE.wait_download("CAF\u00c9.TXT"), ORIGINALS["CAF\u00c9.TXT"])

    def test_password(self):
        rows = self.open("SECRET.EXE", password="wrong")
        self.assertEqual([r["name"] for r in rows], ["README.TXT", "NUMBERS.DAT"])
        PAGE.click_and_wait("test-all")
        for r in PAGE.rows():
            self.assertIn("wrong password", r["tested"])
        PAGE.set_password("GEHEIM")  # the stub's case rule: passwords match in capitals
        self.assertEqual([r["tested"] for r in PAGE.rows()], ["", ""])
        for r in rows:
            self.assertEqual(PAGE.download_entry(r["index"]), ORIGINALS[r["name"]])

    def test_a_password_typed_while_testing_leaves_no_stale_marks(self):
        self.open("SECRET.EXE", password="wrong")
        PAGE.script("""
            document.getElementById("test-all").click();
            const field = document.getElementById("password");
            field.value = "Geheim";
            field.dispatchEvent(new Event("input"));
        """)
        PAGE.wait_idle()
        self.assertEqual([r["tested"] for r in PAGE.rows()], ["", ""])
        PAGE.click_and_wait("test-all")
        self.assertEqual([r["tested"] for r in PAGE.rows()], ["\u2713", "\u2713"])

    def test_missing_password(self):
        self.open("SECRET.EXE")
        PAGE.click_and_wait("test-all")
        for r in PAGE.rows():
            self.assertIn("needs a password", r["tested"])

    def test_password_outside_the_code_page(self):
        # The note comes when the Worker has answered, which is no busy state of the page.
        PAGE.load()
        for password, note in (("\u65e5\u672c", "code page 437"), ("x" * 33, "At most 32"), ("Geheim", "")):
            PAGE.set_password(password)
            PAGE.wait(lambda: PAGE.text("password-note") == note if not note else note in PAGE.text("password-note"),
                      "the note on the password " + password)

    def test_damaged_data(self):
        # Download all, asked before a test, leaves it out, says so, and saves no .zip.
        self.open("DAMAGED.ARC")
        PAGE.start_download_all()
        PAGE.wait_idle()
        self.assertIn("left out of the .zip: NUMBERS.DAT (it did not decode right)", PAGE.problems())
        self.assertIn("no file could go into the .zip", PAGE.problems())
        self.assertFalse(PAGE.has_zip_link())
        self.assertFalse(PAGE.button_enabled("download-all"))
        self.open("DAMAGED.ARC")
        self.assertTrue(PAGE.button_enabled("download-all"))
        PAGE.click_and_wait("test-all")
        tested = PAGE.rows()[0]["tested"]
        self.assertRegex(tested, r"^(invalid file codes: the data is damaged, or it needs a password|"
                                 r"CRC mismatch: the data gives [0-9A-F]{4}, the entry says [0-9A-F]{4})$")
        self.assertEqual(PAGE.text("summary"), "Tested 1 file: 0 good, 1 with a problem.")
        # Nothing decoded: Download all is not offered.
        self.assertFalse(PAGE.button_enabled("download-all"))

    def test_truncated_file(self):
        rows = self.open("CUT.ARC")
        self.assertEqual([r["name"] for r in rows], ["NUMBERS.DAT"])
        self.assertIn("cut short", PAGE.problems())
        PAGE.click_and_wait("test-all")
        self.assertIn("truncated", PAGE.rows()[0]["tested"])

    def test_not_an_archive(self):
        PAGE.load()
        PAGE.choose_file(FIXTURES / "PLAIN.TXT")
        PAGE.wait_problem()
        self.assertIn("holds no archive", PAGE.problems())
        self.assertFalse(PAGE.table_shown())

    def test_unsafe_name_is_not_offered(self):
        rows = self.open("HOSTILE.ARC")
        self.assertEqual(rows[0]["name"], "CON.TXT")
        self.assertIn("unsafe file name", rows[0]["tested"])
        self.assertFalse(PAGE.has_link(0))
        data = PAGE.download_all()
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            self.assertNotIn("CON.TXT", z.namelist())
            self.assertIn("NUMBERS.DAT", z.namelist())

    def test_a_subdirectory_of_dots_is_not_offered(self):
        rows = self.open("CLIMB.ARC")
        self.assertIn("\u201c....\u201d is unsafe", PAGE.problems())
        inside = [r for r in rows if r["subdirectory"] == "...."]
        self.assertEqual([r["name"] for r in inside], ["CAF\u00c9.TXT", "EMPTY.TXT"])
        for r in inside:
            self.assertFalse(PAGE.has_link(r["index"]))
        data = PAGE.download_all()
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            self.assertEqual(sorted(z.namelist()), ["NUMBERS.DAT", "RANDOM.BIN", "README.TXT"])

    def test_the_archive_whose_tail_lies_at_our_place_is_found_whole(self):
        rows = self.open("TAIL.EXE")
        self.assertIn("archive found at offset 4,171", PAGE.where())
        self.assertIn("runs through offset 7200", PAGE.where())
        self.assertEqual(rows[0]["name"], "FIRST.TXT")
        self.assertEqual(len(rows), 6)

    def test_a_100_mb_file_shows_progress(self):
        big = FIXTURES / "big"
        if not (FIXTURES / "BIG.EXE").exists():
            big.mkdir()
            (big / "BIG.BIN").write_bytes(os.urandom(100 * 1024 * 1024))
            selfx_make(FIXTURES / "BIG.EXE", "BIG.BIN", cwd=big, options=["--method", "2"])
        PAGE.load()
        PAGE.watch_progress()
        PAGE.choose_file(FIXTURES / "BIG.EXE")
        rows = PAGE.wait_listed()
        PAGE.click_and_wait("test-all")
        self.assertEqual(PAGE.rows()[0]["tested"], "\u2713")
        self.assertEqual(int(rows[0]["original"].replace(",", "")), 100 * 1024 * 1024)
        shown = PAGE.progress_shown()
        self.assertTrue(any(0 < n < 100 for label, n in shown if label == "Reading"), shown)

    def test_every_method_decodes(self):
        for method in METHODS:
            with self.subTest(method=method):
                rows = self.open("M%d.EXE" % method)
                self.assertEqual({r["method"].split()[0] for r in rows}, {str(method)})
                PAGE.click_and_wait("test-all")
                self.assertEqual([r["tested"] for r in PAGE.rows()], ["\u2713"] * 4)
                for r in rows[:2]:
                    self.assertEqual(PAGE.download_entry(r["index"]), ORIGINALS[r["name"]])

    def test_method_7_is_reported_and_the_others_still_decode(self):
        self.open("SEVEN.ARC")
        PAGE.click_and_wait("test-all")
        tested = [r["tested"] for r in PAGE.rows()]
        self.assertEqual(tested[0], "method 7 is not supported; skipped")
        self.assertEqual(tested[1:], ["\u2713"] * 4)

    def test_a_new_file_starts_without_the_last_password(self):
        self.open("SECRET.EXE", password="Geheim")
        PAGE.click_and_wait("test-all")
        self.assertEqual([r["tested"] for r in PAGE.rows()], ["\u2713", "\u2713"])
        PAGE.choose_file(FIXTURES / "GAME.EXE")
        PAGE.wait_listed()
        self.assertEqual(PAGE.script("return document.getElementById('password').value"), "")
        PAGE.click_and_wait("test-all")
        self.assertEqual([r["tested"] for r in PAGE.rows()], ["\u2713"] * 5)
        with zipfile.ZipFile(io.BytesIO(PAGE.download_all())) as z:
            self.assertEqual(len([n for n in z.namelist() if not n.endswith("/")]), 5)

    def test_files_opened_one_after_another_decode_as_on_a_fresh_page(self):
        # The page keeps its decoder from file to file: what one file leaves must not
        # reach the next.
        self.open("DAMAGED.ARC")
        PAGE.click_and_wait("test-all")
        fresh = [r["tested"] for r in PAGE.rows()]
        self.assertNotEqual(fresh, ["\u2713"] * len(fresh))
        PAGE.choose_file(FIXTURES / "GAME.EXE")
        rows = PAGE.wait_listed()
        self.check_table(rows)
        self.check_downloads(rows)
        PAGE.choose_file(FIXTURES / "DAMAGED.ARC")
        PAGE.wait_listed()
        PAGE.click_and_wait("test-all")
        self.assertEqual([r["tested"] for r in PAGE.rows()], fresh)

    def test_a_name_that_fails_its_crc_says_why_and_offers_what_came_out(self):
        # An earlier test may have saved a good README.TXT; this one must save none.
        (PAGE.downloads / "README.TXT").unlink(missing_ok=True)
        rows = self.open("BADCRC.ARC")
        self.assertEqual(rows[0]["name"], "README.TXT")
        link = browser.row_link(0)
        PAGE.click(link)
        PAGE.wait_idle()
        self.assertIn("README.TXT is not saved: CRC mismatch", PAGE.problems())
        self.assertIn("save what came out", PAGE.rows()[0]["tested"])
        offer = browser.row_link(0, "came-out")
        self.assertEqual(PAGE.attribute(offer, "download"), "README.TXT")
        # The bytes are whole: only the header's CRC was changed.
        self.assertEqual(PAGE.fetch(PAGE.attribute(offer, "href")), ORIGINALS["README.TXT"])
        # A second click says it again and still saves nothing under the name.
        PAGE.click(link)
        PAGE.wait_idle()
        self.assertEqual(PAGE.problems().count("README.TXT is not saved"), 2)
        self.assertEqual(PAGE.attribute(link, "href"), "#")
        self.assertFalse((PAGE.downloads / "README.TXT").exists())

    def test_an_entry_of_more_than_2_gib(self):
        rows = self.open("BOMB.ARC")
        self.assertEqual(rows[0]["original"], f"{BOMB_SIZE:,}")
        # Testing streams it through the decoder and the CRC, keeping nothing.
        PAGE.click_and_wait("test-all")
        self.assertEqual(PAGE.rows()[0]["tested"], "\u2713")
        # Saving it is more than the page keeps: it says so, in words.
        PAGE.click(browser.row_link(0))
        PAGE.wait_idle()
        self.assertIn(f"BOMB.BIN is not saved: it decodes to {BOMB_SIZE:,} bytes, more than the 2,147,483,647 "
                      "this page keeps for one file", PAGE.problems())
        self.assertEqual(PAGE.rows()[0]["tested"], "\u2713")
        self.assertEqual(PAGE.text("summary"), "Tested 1 file: good.")
        PAGE.start_download_all()
        PAGE.wait_idle()
        self.assertIn("BOMB.BIN (too large for the page to keep)", PAGE.problems())
        self.assertFalse(PAGE.has_zip_link())
        self.assertNotIn("Error", PAGE.problems())
        self.assertEqual(PAGE.page_errors(), [])

    def test_100000_empty_entries(self):
        PAGE.load()
        PAGE.choose_file(FIXTURES / "MANY.ARC")
        self.assertGreater(PAGE.answers_while_busy(), 0)
        self.assertIn(f"{MANY:,} files.", PAGE.where())
        # The table shows them a page at a time.
        rows = PAGE.rows()
        self.assertEqual(len(rows), 500)
        self.assertEqual(PAGE.text("pager-text"), f"Files 1\u2013500 of {MANY:,}")
        PAGE.click("#next")
        self.assertEqual(PAGE.rows()[0]["name"], "E0000500.TXT")
        PAGE.click("#test-all")
        self.assertGreater(PAGE.answers_while_busy(), 0)
        self.assertEqual(PAGE.text("summary"), f"Tested {MANY:,} files: all good.")
        self.assertEqual({r["tested"] for r in PAGE.rows()}, {"\u2713"})
        PAGE.start_download_all()
        self.assertGreater(PAGE.answers_while_busy(), 0)
        data = PAGE.zip_made()
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            names = z.namelist()
            self.assertEqual(len(names), MANY)
            self.assertEqual(names[MANY - 1], "E%07d.TXT" % (MANY - 1))
        self.assertEqual(unzip_test(data), 0)  # Zip64: more entries than a plain .zip counts

    def test_names_in_the_zip_follow_extract(self):
        """The first entry of a name wins, as selfx extract keeps it when it asks nothing."""
        self.open("NAMES.ARC")
        data = PAGE.download_all()
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            zipped = {n: z.read(n) for n in z.namelist() if not n.endswith("/")}
            self.assertEqual(sorted(z.namelist()), ["ABC", "DOCS/", "DOCS/X.TXT", "DOCS/Y.TXT", "README.TXT"])
        self.assertEqual(zipped["README.TXT"], b"first readme\r\n")
        self.assertEqual(zipped["DOCS/X.TXT"], b"first x\r\n")
        problems = PAGE.problems()
        for left in ("README.TXT (a file of this name comes earlier in the archive)",
                     "DOCS\\X.TXT (a file of this name comes earlier in the archive)",
                     "DOCS (a folder of this name comes earlier in the archive)",
                     "the folder ABC (a file of this name comes earlier in the archive)",
                     "ABC\\Z.TXT (its folder ABC is left out)"):
            self.assertIn(left, problems)
        out = FIXTURES / "names-extracted"
        subprocess.run([ARGS.selfx, "extract", "-q", "-d", str(out), str(FIXTURES / "NAMES.ARC")],
                       stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        extracted = {p.relative_to(out).as_posix(): p.read_bytes() for p in out.rglob("*") if p.is_file()}
        self.assertEqual(zipped, extracted)

    def test_a_narrow_screen_scrolls_the_table_in_its_box(self):
        self.open("GAME.EXE")
        PAGE.click_and_wait("test-all")
        PAGE.window_size(420, 900)
        try:
            page_width, view_width, box_scrolls, tested_right = PAGE.script("""
                const box = document.querySelector(".table-box");
                box.scrollLeft = box.scrollWidth;
                const th = document.querySelectorAll("#entries th");
                return [document.documentElement.scrollWidth, window.innerWidth, box.scrollWidth > box.clientWidth,
                        th[th.length - 1].getBoundingClientRect().right];
            """)
            self.assertLessEqual(page_width, view_width)
            self.assertTrue(box_scrolls)
            self.assertLessEqual(tested_right, view_width)
        finally:
            PAGE.window_size(browser.engines.WIDTH, browser.engines.HEIGHT)

    def test_an_error_in_the_page_is_seen(self):
        """What the test above relies on, in each engine's way of telling errors."""
        PAGE.load()
        PAGE.script("setTimeout(() => { throw new Error('thrown on purpose'); }); console.error('said on purpose')")
        seen = []
        PAGE.wait(lambda: seen.extend(PAGE.page_errors()) or len(seen) >= 2, "the errors")
        # WebKit hides the message of an error thrown by the driver's script on a page
        # opened from disk; the error is seen all the same.
        self.assertTrue(any("thrown on purpose" in e or e == "Script error." for e in seen), seen)
        self.assertTrue(any("said on purpose" in e for e in seen), seen)

    def test_page_says_nothing_is_uploaded_and_never_throws(self):
        PAGE.load()
        self.assertIn("Nothing is uploaded", PAGE.body_text())
        self.open("GAME.EXE")
        self.open("DAMAGED.ARC")
        PAGE.click_and_wait("test-all")
        self.assertEqual(PAGE.page_errors(), [])


def unzip_test(data):
    """unzip -t's status on the .zip."""
    with tempfile.NamedTemporaryFile(suffix=".zip") as f:
        f.write(data)
        f.flush()
        return subprocess.run(["unzip", "-tq", f.name], stdout=subprocess.DEVNULL).returncode


# What each engine needs, and the Debian package it comes in.
NEEDS = {
    "chromium": {"browser": "chromium", "driver": "chromium-driver"},
    "firefox": {"browser": "firefox-esr"},
    "webkit": {"browser": "libwebkit2gtk-4.1-0 (MiniBrowser)", "driver": "webkit2gtk-driver", "xvfb": "xvfb"},
}
# The exit status that ctest reports as a skipped test.
SKIPPED = 77


def programs_or_skip(engine, args):
    """The engine's programs; an engine whose programs are missing is skipped, in words."""
    programs = {role: getattr(args, role) or "" for role in NEEDS[engine]}
    missing = [package for role, package in NEEDS[engine].items()
               if not (os.path.isfile(programs[role]) and os.access(programs[role], os.X_OK))]
    if "driver" in programs and importlib.util.find_spec("selenium") is None:
        missing.append("python3-selenium")
    if missing:
        print("SKIPPED: the page's tests in %s need %s, which this machine does not have (scripts/install-deps.sh "
              "installs them)" % (engine, ", ".join(missing)), flush=True)
        sys.exit(SKIPPED)
    return programs


def main():
    global ARGS, PAGE, FIXTURES, ORIGINALS
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", required=True)
    parser.add_argument("--selfx", required=True)
    parser.add_argument("--engine", choices=browser.engines.ENGINES, required=True)
    parser.add_argument("--browser", help="the browser's program (MiniBrowser for webkit)")
    parser.add_argument("--driver", help="chromedriver, or WebKitWebDriver")
    parser.add_argument("--xvfb", help="Xvfb, for webkit")
    parser.add_argument("--served", choices=["http", "file"], default="http")
    ARGS, rest = parser.parse_known_args()
    programs = programs_or_skip(ARGS.engine, ARGS)
    with tempfile.TemporaryDirectory(prefix="selfx-page-") as tmp:
        FIXTURES = Path(tmp) / "fixtures"
        ORIGINALS = make_fixtures(FIXTURES)
        with browser.Page(Path(ARGS.web), ARGS.served, ARGS.engine, programs, Path(tmp)) as page:
            PAGE = page
            program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
