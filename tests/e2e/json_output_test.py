#!/usr/bin/env python3
"""selfx list --json and selfx test --json, read back with Python's json module: the
document holds to the schema of the manual (JSON OUTPUT) on every layout an archive
is found in, on damage, on a wrong password and on hostile names, which come out
escaped, never as raw control bytes; and each run exits with the status it gives
without --json.

    json_output_test.py SELFX SOURCE_DIR"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SELFX = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "selfx"
SOURCE = Path(sys.argv[2] if len(sys.argv) > 2 else ".")

HEADER = 29  # a full entry header
NAME_AT, DATE_AT, TIME_AT = 2, 19, 21

# Types of the members, every one always present: a tuple allows several.
INT, STR, BOOL, NULL = "int", "str", "bool", "null"
FILE_MEMBERS = {"file": STR, "status": INT, "error": (STR, NULL), "archive": ("archive", NULL),
                "damage": ["damage"], "entries": ["entry"]}
TEST_FILE_MEMBERS = dict(FILE_MEMBERS, password_problem=(STR, NULL), entries=["tested"])
SHAPES = {
    "archive": {"offset": INT, "found_by": STR, "found_by_text": STR, "whole": BOOL, "file_size": INT,
                "preference": STR, "preference_text": STR, "other": ("other", NULL)},
    "other": {"offset": INT, "found_by": STR},
    "damage": {"kind": STR, "offset": INT, "bytes": INT, "text": STR},
    "entry": {"offset": INT, "data_offset": INT, "name": STR, "name_bytes": STR, "subdirectory": (STR, NULL),
              "subdirectory_bytes": (STR, NULL), "method": INT, "method_name": STR, "coded_size": INT,
              "original_size": INT, "date_time": (STR, NULL), "dos_date": INT, "dos_time": INT, "crc": INT},
    "verdict": {"code": STR, "number": INT, "text": STR},
}
SHAPES["tested"] = dict(SHAPES["entry"], refused=BOOL, verdict=("verdict", NULL))
FOUND_BY = {"Bare", "OurStub", "Image7684", "LoadModuleEnd", "Scan", "Forced"}
PREFERENCE = {"Alone", "Covers", "Earlier"}
DAMAGE = {"skipped", "overrun", "truncated", "damaged"}


def verdict_codes():
    """The verdicts' names in their order, from the table the page shares."""
    text = (SOURCE / "src/format/verdicts.h").read_text()
    table = text[text.index("Verdicts[VerdictCount] = {"):]
    return re.findall(r'\{"(\w+)", "', table[:table.index("};")])


VERDICTS = verdict_codes()


def check_value(test, value, kind, where):
    if isinstance(kind, tuple):
        errors = []
        for k in kind:
            try:
                return check_value(test, value, k, where)
            except AssertionError as e:
                errors.append(str(e))
        test.fail(f"{where}: {value!r} is none of {kind}: {errors}")
    if isinstance(kind, list):
        test.assertIsInstance(value, list, where)
        for i, item in enumerate(value):
            check_value(test, item, kind[0], f"{where}[{i}]")
        return
    if kind == INT:
        test.assertTrue(isinstance(value, int) and not isinstance(value, bool), f"{where}: {value!r} not an integer")
        test.assertGreaterEqual(value, 0, where)
    elif kind == STR:
        test.assertIsInstance(value, str, where)
    elif kind == BOOL:
        test.assertIsInstance(value, bool, where)
    elif kind == NULL:
        test.assertIsNone(value, where)
    else:
        check_object(test, value, SHAPES[kind], where)
        if kind == "archive":
            test.assertIn(value["found_by"], FOUND_BY, where)
            test.assertIn(value["preference"], PREFERENCE, where)
            test.assertEqual(value["other"] is None, value["preference"] == "Alone", where)
            test.assertEqual(value["preference_text"] == "", value["preference"] == "Alone", where)
        elif kind == "damage":
            test.assertIn(value["kind"], DAMAGE, where)
        elif kind in ("entry", "tested"):
            test.assertEqual(bytes.fromhex(value["name_bytes"]).decode("cp437"), value["name"], where)
            test.assertLessEqual(len(value["name_bytes"]), 26, where)
            if value["date_time"] is not None:
                test.assertRegex(value["date_time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$", where)
            test.assertLess(value["dos_date"], 65536, where)
            test.assertLess(value["crc"], 65536, where)
            if kind == "tested":
                test.assertEqual(value["verdict"] is None, value["method"] == 30, where)
        elif kind == "verdict":
            test.assertEqual(VERDICTS[value["number"]], value["code"], where)


def check_object(test, value, members, where):
    test.assertIsInstance(value, dict, where)
    test.assertEqual(set(value), set(members), where)
    for name, kind in members.items():
        check_value(test, value[name], kind, f"{where}.{name}")


def run(*args):
    return subprocess.run([SELFX, *args], capture_output=True, timeout=60)


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = crc >> 1 ^ (0xA001 if crc & 1 else 0)
    return crc


def mz_stub(image_length, module_end):
    """An MZ header of 2 paragraphs declaring a load module that ends at module_end,
    then image bytes with no marker in them."""
    pages = (module_end + 511) // 512
    header = bytearray(32)
    header[0:2] = b"MZ"
    header[2:4] = (module_end % 512).to_bytes(2, "little")
    header[4:6] = pages.to_bytes(2, "little")
    header[8:10] = (2).to_bytes(2, "little")
    return bytes(header) + bytes(i * 7 % 26 for i in range(image_length))


class JsonOutput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.dir = Path(cls.work.name)
        cls.contents = {"ONE.TXT": b"one\n" * 10, "TWO.TXT": b"the second file\n" * 7, "THREE.TXT": b"3" * 50}
        for name, data in cls.contents.items():
            (cls.dir / name).write_bytes(data)
        cls.bare = cls.make("BARE.ARC", "--archive-only", "-m", "2", *cls.contents)
        # Where each stored entry's header lies in the bare archive.
        cls.offsets, at = [], 0
        for data in cls.contents.values():
            cls.offsets.append(at)
            at += HEADER + len(data)
        cls.end_marker = at

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    @classmethod
    def make(cls, out, *args):
        done = subprocess.run([SELFX, "make", "-q", str(cls.dir / out), *args], cwd=cls.dir, capture_output=True)
        assert done.returncode == 0, done.stderr
        return (cls.dir / out).read_bytes()

    def write(self, name, data):
        path = self.dir / name
        path.write_bytes(data)
        return str(path)

    def document(self, command, *args):
        """The run's document, checked against the schema, and its exit status, which
        must be the one the run gives without --json."""
        plain = run(command, *args)
        done = run(command, "--json", *args)
        self.assertEqual(done.returncode, plain.returncode, (command, args, done.stderr))
        out = done.stdout
        text = out.decode("utf-8")  # strict: never a byte that is not UTF-8
        raw = [b for b in out if (b < 0x20 and b != 0x0A) or b == 0x7F]
        self.assertEqual(raw, [], "a raw control byte in the document")
        doc = json.loads(text)  # the whole of standard output: no text around it
        members = TEST_FILE_MEMBERS if command == "test" else FILE_MEMBERS
        self.assertIsInstance(doc, list)
        for i, one in enumerate(doc):
            check_object(self, one, members, f"{command}[{i}]")
            self.assertEqual(one["error"] is None, one["archive"] is not None)
        self.assertIn(done.returncode, [one["status"] for one in doc])  # the worst of them
        return doc, done.returncode

    def both(self, *args):
        """list's and test's document of one FILE."""
        listed, _ = self.document("list", *args)
        tested, _ = self.document("test", *args)
        self.assertEqual(len(listed), 1)
        self.assertEqual(len(tested), 1)
        return listed[0], tested[0]

    def test_every_layout_says_where_and_how(self):
        other = self.make("OTHER.ARC", "--archive-only", "-m", "2", "ONE.TXT")
        ours = self.make("OURS.EXE", *self.contents)
        image = mz_stub(7684, 32 + 7684)
        cases = [
            # name, file bytes, extra arguments, found_by, offset
            ("Bare", self.bare, [], "Bare", 0),
            ("OurStub", ours, [], "OurStub", None),
            ("Image7684", image + self.bare, [], "Image7684", len(image)),
            ("LoadModuleEnd", mz_stub(5000, 32 + 5000) + self.bare, [], "LoadModuleEnd", 5032),
            ("Scan", mz_stub(9001, 1234) + self.bare, [], "Scan", 9033),
            ("Forced", self.bare + other, ["-O", str(len(self.bare))], "Forced", len(self.bare)),
        ]
        for name, data, extra, found_by, offset in cases:
            with self.subTest(name):
                path = self.write(name + ".EXE", data)
                listed, tested = self.both(*extra, path)
                for one in listed, tested:
                    self.assertEqual(one["file"], path)
                    self.assertEqual(one["status"], 0)
                    self.assertEqual(one["archive"]["found_by"], found_by)
                    self.assertEqual(one["archive"]["file_size"], len(data))
                    self.assertEqual(one["damage"], [])
                    if offset is not None:
                        self.assertEqual(one["archive"]["offset"], offset)
                start = listed["archive"]["offset"]
                self.assertEqual(data[start:start + 1], b"\x1a")
                self.assertIn(listed["archive"]["found_by_text"], run("list", *extra, path).stdout.decode())
                want = list(self.contents) if name != "Forced" else ["ONE.TXT"]
                self.assertEqual([e["name"] for e in listed["entries"]], want)
                self.assertEqual([e["name"] for e in tested["entries"]], want)
                for e in tested["entries"]:
                    self.assertEqual((e["verdict"]["code"], e["verdict"]["text"], e["refused"]), ("Good", "OK", False))
                if name not in ("Forced", "OurStub"):
                    self.assertEqual([e["offset"] - start for e in listed["entries"]], self.offsets)
                    for e, data_bytes in zip(listed["entries"], self.contents.values()):
                        self.assertEqual((e["method"], e["method_name"]), (2, "stored"))
                        self.assertEqual((e["coded_size"], e["original_size"]), (len(data_bytes), len(data_bytes)))
                        self.assertEqual(e["crc"], crc16(data_bytes))
                        self.assertEqual(e["data_offset"], e["offset"] + HEADER)

    def test_the_place_that_won_and_why(self):
        # A load module that ends at an archive of its own, then a 7,684-byte image's
        # archive behind it: the earlier one wins over the other.
        other = self.make("WON.ARC", "--archive-only", "-m", "2", "TWO.TXT")
        data = bytearray(mz_stub(7684, 32 + 3000))
        data[32 + 3000:32 + 3000 + len(other)] = other
        path = self.write("EARLIER.EXE", bytes(data) + self.bare)
        listed, _ = self.both(path)
        where = listed["archive"]
        self.assertEqual((where["found_by"], where["offset"], where["preference"]), ("LoadModuleEnd", 3032, "Earlier"))
        self.assertEqual(where["other"], {"offset": 32 + 7684, "found_by": "Image7684"})
        table = run("list", path).stdout.decode()
        self.assertIn(where["preference_text"], table.splitlines()[0])

    def test_damage_with_offsets_and_words(self):
        junk = bytes(range(0x30, 0x58))  # 40 bytes, no marker among them
        second = self.offsets[1]
        skipped = self.bare[:second] + junk + self.bare[second:]
        overrun = bytearray(self.bare)  # the first entry's size runs 10 bytes into the second's header
        overrun[15:19] = (len(self.contents["ONE.TXT"]) + 10).to_bytes(4, "little")
        cut = self.bare[:self.offsets[2] + HEADER + 20]
        lost = self.bare[:self.end_marker] + b"no header here nor further on"
        cases = [
            # name, bytes, damage (kind, offset, bytes), the verdict of the last entry
            ("skipped", skipped, ("skipped", second, 40), "Good"),
            ("overrun", bytes(overrun), ("overrun", second, 10), "Good"),
            ("truncated", cut, ("truncated", self.offsets[2] + HEADER, 20), "Truncated"),
            ("no end marker", self.bare[:-2], ("truncated", self.end_marker, 0), "Good"),
            ("damaged", lost, ("damaged", self.end_marker, len(lost) - self.end_marker), "Good"),
        ]
        for name, data, damage, last in cases:
            with self.subTest(name):
                path = self.write(name.upper().replace(" ", "_") + ".ARC", data)
                listed, tested = self.both(path)
                for one in listed, tested:
                    self.assertEqual(one["status"], 2)
                    self.assertEqual(len(one["damage"]), 1, one["damage"])
                    d = one["damage"][0]
                    self.assertEqual((d["kind"], d["offset"], d["bytes"]), damage)
                    self.assertIn(f"offset {d['offset']}", d["text"])
                    self.assertEqual([e["name"] for e in one["entries"]], list(self.contents))
                self.assertEqual(tested["entries"][-1]["verdict"]["code"], last)
                stderr = run("test", "--json", path).stderr.decode()
                self.assertIn(tested["damage"][0]["text"], stderr)

    def test_verdicts_of_bad_data(self):
        crc = bytearray(self.bare)
        crc[self.offsets[1] + HEADER] ^= 0xFF
        unsupported = bytearray(self.bare)
        unsupported[self.offsets[2] + 1] = 7
        for name, data, index, code, status in [("crc", crc, 1, "CrcMismatch", 1),
                                                ("method7", unsupported, 2, "NotSupported", 1)]:
            with self.subTest(name):
                path = self.write(name.upper() + ".ARC", bytes(data))
                [tested], s = self.document("test", path)
                self.assertEqual((s, tested["status"]), (status, status))
                verdict = tested["entries"][index]["verdict"]
                self.assertEqual(verdict["code"], code)
                self.assertNotEqual(verdict["text"], "OK")
                self.assertEqual([e["verdict"]["code"] for i, e in enumerate(tested["entries"]) if i != index],
                                 ["Good", "Good"])
                self.assertIsNone(tested["password_problem"])

    def test_a_wrong_password(self):
        path = str(self.dir / "SECRET.EXE")
        self.make("SECRET.EXE", "-p", "secret", *self.contents)
        for args, status in [(["-P", "wrong"], 82), ([], 82), (["-P", "secret"], 0)]:
            with self.subTest(args=args):
                [tested], s = self.document("test", *args, path)
                self.assertEqual(s, status)
                self.assertEqual(tested["password_problem"] is None, status == 0)
                codes = {e["verdict"]["code"] for e in tested["entries"]}
                self.assertEqual(codes == {"Good"}, status == 0, codes)
        [listed], s = self.document("list", "-P", "wrong", path)
        self.assertEqual((s, len(listed["entries"])), (0, 3))

    def test_hostile_names_come_out_escaped(self):
        hostile = b'\x01"\\\xff\x7f\x1b[2J\x1f'  # 10 bytes and a NUL
        full = b"\xc7\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"  # 13 bytes, no NUL
        first = bytearray(self.bare[:self.offsets[1]])
        first[NAME_AT:NAME_AT + len(hostile) + 1] = hostile + b"\0"
        second = bytearray(first)
        second[NAME_AT:NAME_AT + 13] = full
        archive = bytes(first) + bytes(second) + b"\x1a\x00"
        file_name = os.fsdecode(b"na\x01me\xff.arc")
        path = self.write(file_name, archive)
        for command in "list", "test":
            with self.subTest(command):
                [one], _ = self.document(command, path)
                self.assertEqual(one["file"], path.replace(file_name, "na\x01me\ufffd.arc"))
                names = [(e["name"], e["name_bytes"]) for e in one["entries"]]
                self.assertEqual(names, [(hostile.decode("cp437"), hostile.hex()), (full.decode("cp437"), full.hex())])
                out = run(command, "--json", path).stdout
                nbsp = "\u00a0".encode()  # 0xFF in code page 437: no control, so as it is
                self.assertIn(rb'"\u0001\"\\' + nbsp + rb'\u007f\u001b[2J\u001f"', out)
                self.assertNotIn(b"\xff", out)
        [tested], s = self.document("test", path)
        self.assertEqual((s, [e["refused"] for e in tested["entries"]]), (1, [True, False]))

    def test_dates_that_are_no_dates(self):
        cases = [
            # stored date, stored time, ISO 8601 or None
            (0x5A2F, 0x6000, "2025-01-15T12:00:00"),
            (0x585D, 0xBF7D, "2024-02-29T23:59:58"),  # a leap day
            (0x5A5D, 0x0000, None),                   # 2025-02-29
            (0x5A1F, 0x0000, None),                   # month 0
            (0x5A2F, 0xC000, None),                   # hour 24
            (0x5A2F, 0x001E, None),                   # 60 seconds
        ]
        for stored_date, stored_time, iso in cases:
            with self.subTest(hex(stored_date), time=hex(stored_time)):
                data = bytearray(self.bare)
                data[DATE_AT:DATE_AT + 2] = stored_date.to_bytes(2, "little")
                data[TIME_AT:TIME_AT + 2] = stored_time.to_bytes(2, "little")
                [one], _ = self.document("list", self.write("DATE.ARC", bytes(data)))
                e = one["entries"][0]
                self.assertEqual((e["date_time"], e["dos_date"], e["dos_time"]), (iso, stored_date, stored_time))

    def test_subdirectories_and_failures_among_files(self):
        (self.dir / "DOCS").mkdir(exist_ok=True)
        (self.dir / "DOCS" / "ABOUT.TXT").write_bytes(b"about" * 40)
        tree = str(self.dir / "TREE.EXE")
        self.make("TREE.EXE", "ONE.TXT", "DOCS")
        missing = str(self.dir / "MISSING.EXE")
        folder = str(self.dir / "DOCS")
        for command in "list", "test":
            with self.subTest(command):
                doc, s = self.document(command, tree, missing, folder)
                self.assertEqual(s, 9)
                self.assertEqual([one["status"] for one in doc], [0, 9, 9])
                self.assertEqual([one["file"] for one in doc], [tree, missing, folder])
                self.assertIn("cannot be opened", doc[1]["error"])
                self.assertIn("folder", doc[2]["error"])
                for failed in doc[1:]:
                    self.assertEqual((failed["archive"], failed["damage"], failed["entries"]), (None, [], []))
                entries = [(e["name"], e["subdirectory"], e["method_name"]) for e in doc[0]["entries"]]
                self.assertEqual([(n, sub) for n, sub, _ in entries],
                                 [("ONE.TXT", None), ("DOCS", None), ("ABOUT.TXT", "DOCS")])
                self.assertEqual(entries[1][2], "subdir")
                self.assertEqual(doc[0]["entries"][2]["subdirectory_bytes"], b"DOCS".hex())

    def test_the_other_options_keep_working(self):
        # -q changes nothing of the document; -1 is another form of output.
        path = self.write("Q.ARC", self.bare)
        self.assertEqual(run("test", "--json", "-q", path).stdout, run("test", "--json", path).stdout)
        both = run("list", "--json", "-1", path)
        self.assertEqual((both.returncode, both.stdout), (10, b""))
        self.assertEqual(run("list", "--json").returncode, 10)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
