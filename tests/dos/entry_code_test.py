#!/usr/bin/env python3
"""Runs the entry code of SELFX.EXE in an x86 emulator, loaded as DOS loads it, with
FLAGS behaving as an 8086 and as a 286 gives them, and as a 386. The older two must
see the processor message and exit status 1; a 386 must check the image, unpack it
to the image the link made, and reach the compiled program without a word; a damaged
image must give the self-check message and status 1 before anything is unpacked. All
of that in 8086 instructions only.

    entry_code_test.py SELFX.EXE MAP RAW

MAP is the linker map of the stub, RAW the link's output: the header, the image
unpacked and the head and used lengths (src/stub/platform/dos/stub.ld). DOSBox offers
no processor below a 386, hence the emulator (Debian's python3-unicorn, with
python3-capstone to name each instruction executed)."""
import re
import sys
import unittest
from pathlib import Path

import capstone
import unicorn
from unicorn import x86_const as r

PROCESSOR_MESSAGE = b"\r\nThis program needs an 80386 or later processor.\r\n"
SELF_CHECK_MESSAGE = b"\r\nProgram image damaged: self-check failed.\a"
LOAD_SEGMENT = 0x1000  # where our loader puts the load image: the prefix is 16 paragraphs below
STEP_LIMIT = 5_000_000
HEADER_BYTES = 32

# Opcodes and prefixes that the 8086 does not have: the operand and address size
# prefixes, FS and GS, the two-byte opcodes, and what the 186 and 286 added.
NOT_8086 = {0x0F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B,
            0x6C, 0x6D, 0x6E, 0x6F, 0xC0, 0xC1, 0xC8, 0xC9}
PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}


def symbol(map_text, name):
    m = re.search(r"^\s+0x([0-9a-f]+)\s+" + re.escape(name) + r"\s*$", map_text, re.M)
    if not m:
        raise SystemExit(f"entry_code_test.py: {name} is not in the map")
    return int(m.group(1), 16)


def crc_entry(byte):
    crc = byte
    for _ in range(8):
        crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def is_8086(code):
    at = 0
    while code[at] in PREFIXES_8086:
        at += 1
    return code[at] not in NOT_8086


class Run:
    """One start of the program: the console bytes, the exit status, the instructions
    executed up to the exit or to `stop_at` (an offset in the program's segment)."""

    def __init__(self, exe, processor, stop_at=None, stop_at_foreign=False):
        self.console = b""
        self.status = None
        self.not_8086 = []
        self.offsets = set()
        self.stopped_at = None
        self.unexpected = None
        self.processor = processor
        self.stop_at = stop_at
        self.stop_at_foreign = stop_at_foreign
        self.after_pushf = False
        self.disassembler = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_16)
        self.uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
        self.load(exe)
        self.uc.hook_add(unicorn.UC_HOOK_CODE, self.on_instruction)
        self.uc.hook_add(unicorn.UC_HOOK_INTR, self.on_interrupt)
        start = self.segment(r.UC_X86_REG_CS) * 16 + self.uc.reg_read(r.UC_X86_REG_IP)
        self.uc.emu_start(start, 0xFFFFF, count=STEP_LIMIT)

    def load(self, exe):
        words = [int.from_bytes(exe[i:i + 2], "little") for i in range(0, 28, 2)]
        last_page, pages, header, ss, sp, ip, cs = words[1], words[2], words[4], words[7], words[8], words[10], words[11]
        module_end = (pages - 1) * 512 + last_page if last_page else pages * 512
        self.uc.mem_map(0, 0x100000)
        prefix = LOAD_SEGMENT - 0x10
        self.uc.mem_write(prefix * 16, b"\xCD\x20" + bytes(254))  # INT 20h at offset 0, as DOS has it
        self.uc.mem_write(LOAD_SEGMENT * 16, exe[header * 16:module_end])
        self.base = prefix * 16
        for reg, value in ((r.UC_X86_REG_DS, prefix), (r.UC_X86_REG_ES, prefix),
                           (r.UC_X86_REG_SS, (ss + LOAD_SEGMENT) & 0xFFFF), (r.UC_X86_REG_SP, sp),
                           (r.UC_X86_REG_CS, (cs + LOAD_SEGMENT) & 0xFFFF), (r.UC_X86_REG_IP, ip)):
            self.uc.reg_write(reg, value)

    def segment(self, reg):
        return self.uc.reg_read(reg)

    def memory(self, offset, length):
        return bytes(self.uc.mem_read(self.base + offset, length))

    def on_instruction(self, uc, address, size, _):
        # The word PUSHF left on the stack is made to read as the processor would give it.
        if self.after_pushf:
            self.after_pushf = False
            top = self.segment(r.UC_X86_REG_SS) * 16 + uc.reg_read(r.UC_X86_REG_SP)
            flags = int.from_bytes(uc.mem_read(top, 2), "little")
            if self.processor == 8086:
                flags |= 0xF000
            elif self.processor == 286:
                flags &= 0x0FFF
            uc.mem_write(top, flags.to_bytes(2, "little"))
        offset = address - self.segment(r.UC_X86_REG_CS) * 16
        if self.stop_at is not None and offset == self.stop_at:
            self.stopped_at = offset
            uc.emu_stop()
            return
        self.offsets.add(offset)
        code = bytes(uc.mem_read(address, 16))
        if not is_8086(code):
            insn = next(self.disassembler.disasm(code, offset), None)
            self.not_8086.append(f"{offset:04X}: {insn.mnemonic} {insn.op_str}" if insn else f"{offset:04X}: {code[:4].hex()}")
            if self.stop_at_foreign:
                uc.emu_stop()
        self.after_pushf = code[0] == 0x9C

    def on_interrupt(self, uc, number, _):
        ah, al = uc.reg_read(r.UC_X86_REG_AH), uc.reg_read(r.UC_X86_REG_AL)
        ds = self.segment(r.UC_X86_REG_DS) * 16
        dx = uc.reg_read(r.UC_X86_REG_DX)
        if number == 0x21 and ah == 0x09:
            text = bytes(uc.mem_read(ds + dx, 0x200))
            self.console += text[: text.index(b"$")]
        elif number == 0x21 and ah == 0x40 and uc.reg_read(r.UC_X86_REG_BX) == 1:
            cx = uc.reg_read(r.UC_X86_REG_CX)
            self.console += bytes(uc.mem_read(ds + dx, cx))
            uc.reg_write(r.UC_X86_REG_AX, cx)
            uc.reg_write(r.UC_X86_REG_EFLAGS, uc.reg_read(r.UC_X86_REG_EFLAGS) & ~1)
        elif number == 0x21 and ah == 0x02:
            self.console += bytes([uc.reg_read(r.UC_X86_REG_DL)])
        elif number == 0x21 and ah == 0x4C:
            self.status = al
            uc.emu_stop()
        else:
            self.unexpected = f"INT {number:02X}h AH={ah:02X}h"
            uc.emu_stop()


class EntryCode(unittest.TestCase):
    exe = b""
    raw = b""
    map_text = ""

    def test_older_processors_are_told_and_stop_with_status_1(self):
        for processor in (8086, 286):
            with self.subTest(processor=processor):
                run = Run(self.exe, processor)
                self.assertIsNone(run.unexpected)
                self.assertEqual(run.console, PROCESSOR_MESSAGE)
                self.assertEqual(run.status, 1)
                self.assertEqual(run.not_8086, [])
                self.assertNotIn(symbol(self.map_text, "unpack"), run.offsets)

    def test_a_386_unpacks_the_image_and_goes_on_to_the_program_in_silence(self):
        run_program = symbol(self.map_text, "run_program")
        run = Run(self.exe, 386, stop_at=run_program)
        self.assertIsNone(run.unexpected)
        self.assertEqual(run.stopped_at, run_program)
        self.assertEqual(run.console, b"")
        self.assertIsNone(run.status)
        self.assertEqual(run.not_8086, [])
        # Behind the head, the image in memory is what the link made, with the CRC-16
        # tables built at start-up from the bit definition: one for a byte and one for
        # the first of two.
        image_room = len(self.raw) - HEADER_BYTES - 4
        head = int.from_bytes(self.raw[-4:-2], "little")
        used = int.from_bytes(self.raw[-2:], "little")
        self.assertGreater(used, len(self.exe) - HEADER_BYTES, "the image on disk is not packed")
        self.assertLessEqual(used, image_room)
        unpacked = run.memory(0x100 + head, used - head)
        expected = bytearray(self.raw[HEADER_BYTES:HEADER_BYTES + used])
        table = [crc_entry(i) for i in range(256)]
        pair = [crc_entry(crc_entry(i) & 0xFF) ^ crc_entry(i) >> 8 for i in range(256)]
        for name, entries in (("Crc", table), ("CrcPair", pair)):
            at = symbol(self.map_text, name) - 0x100
            expected[at:at + 512] = b"".join(entry.to_bytes(2, "little") for entry in entries)
        expected = bytes(expected[head:])
        first_difference = next((i for i, (a, b) in enumerate(zip(unpacked, expected)) if a != b), None)
        self.assertIsNone(first_difference, f"unpacked image differs at offset {0x100 + head + (first_difference or 0):04X}")

    def test_a_damaged_image_is_reported_before_anything_is_unpacked(self):
        unpack = symbol(self.map_text, "unpack")
        image_length = len(self.exe) - HEADER_BYTES
        for at in (5, 12, 0x50, image_length // 2, image_length - 1):
            with self.subTest(damaged_byte=at):
                damaged = bytearray(self.exe)
                damaged[HEADER_BYTES + at] ^= 0x10
                run = Run(bytes(damaged), 386)
                self.assertIsNone(run.unexpected)
                self.assertEqual(run.console, SELF_CHECK_MESSAGE)
                self.assertEqual(run.status, 1)
                self.assertEqual(run.not_8086, [])
                self.assertNotIn(unpack, run.offsets)

    def test_the_check_would_catch_a_386_instruction(self):
        # The compiled program behind run_program is 386 code: run on, it is caught.
        run = Run(self.exe, 386, stop_at_foreign=True)
        self.assertEqual(len(run.not_8086), 1)
        self.assertTrue(run.not_8086[0].startswith(f"{symbol(self.map_text, 'run_program'):04X}:"), run.not_8086)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    EntryCode.exe = Path(sys.argv[1]).read_bytes()
    EntryCode.map_text = Path(sys.argv[2]).read_text()
    EntryCode.raw = Path(sys.argv[3]).read_bytes()
    unittest.main(argv=sys.argv[:1], verbosity=2)
