#!/usr/bin/env python3
"""Counts the instructions the real SELFX.EXE executes, function by function, as it
runs a self-extracting file in an x86 emulator: where a method spends its time on DOS,
exactly, and in seconds rather than DOSBox's minutes.

    dos_profile.py FILE.EXE [--map build/dos/selfx.map] [--tail " /T"] [--top 15]
                   [--listing FUNCTION]

FILE.EXE must carry the SELFX.EXE that the map belongs to (make it again after a
build). The emulator gives the stub a small DOS of its own: version 5, the file itself
to open and read, memory blocks, standard output; a write to a file is counted and
dropped. --listing prints each instruction of one function (a part of its section
name) with the times it ran. DOSBox charges about one cycle an instruction, so the
counts are what bench/dos_speed.py measures, less the time DOS itself takes. Needs
Debian's python3-unicorn and python3-capstone (scripts/install-deps.sh)."""
import argparse
import bisect
import collections
import re
import sys
from pathlib import Path

import capstone
import unicorn
from unicorn import x86_const as r

HERE = Path(__file__).resolve().parent
PREFIX_SEGMENT = 0x0FF0   # the load image 16 paragraphs above, at 0x1000
ENVIRONMENT_SEGMENT = 0x2000
FIRST_FREE_SEGMENT = 0x3000
PROGRAM_PATH = b"C:\\X.EXE"
STEP_LIMIT = 2_000_000_000


class Dos:
    """The INT 21h services the stub uses, over the bytes of its own file."""

    def __init__(self, uc, exe):
        self.uc, self.exe = uc, exe
        self.position = 0
        self.next_segment = FIRST_FREE_SEGMENT
        self.console = bytearray()
        self.status = None
        self.error = None

    def reg(self, name):
        return self.uc.reg_read(getattr(r, "UC_X86_REG_" + name))

    def set(self, name, value):
        self.uc.reg_write(getattr(r, "UC_X86_REG_" + name), value)

    def done(self, carry=False):
        flags = self.reg("EFLAGS")
        self.set("EFLAGS", flags | 1 if carry else flags & ~1)

    def interrupt(self, uc, number, _):
        ah, al = self.reg("AH"), self.reg("AL")
        at = self.reg("DS") * 16 + self.reg("DX")
        if number != 0x21:
            self.stop(f"INT {number:02X}h")
        elif ah == 0x30:
            self.set("AX", 5)
        elif ah == 0x4A:
            self.done()
        elif ah == 0x48:
            self.set("AX", self.next_segment)
            self.next_segment += self.reg("BX")
            self.done()
        elif ah == 0x3D:  # only the program's own file is there
            name = bytes(uc.mem_read(at, 80)).split(b"\0")[0]
            if name == PROGRAM_PATH:
                self.position = 0
                self.set("AX", 5)
                self.done()
            else:
                self.set("AX", 2)
                self.done(carry=True)
        elif ah == 0x3C:
            self.set("AX", 6)
            self.done()
        elif ah == 0x3F:
            data = self.exe[self.position:self.position + self.reg("CX")]
            self.position += len(data)
            uc.mem_write(at, data)
            self.set("AX", len(data))
            self.done()
        elif ah == 0x40:
            if self.reg("BX") == 1:
                self.console += uc.mem_read(at, self.reg("CX"))
            self.set("AX", self.reg("CX"))
            self.done()
        elif ah == 0x42:
            offset = self.reg("CX") << 16 | self.reg("DX")
            self.position = offset if al == 0 else self.position + offset
            self.set("AX", self.position & 0xFFFF)
            self.set("DX", self.position >> 16)
            self.done()
        elif ah in (0x3E, 0x57, 0x39):
            self.done()
        elif ah == 0x02:
            self.console.append(self.reg("DL"))
        elif ah == 0x4C:
            self.status = al
            uc.emu_stop()
        else:
            self.stop(f"INT 21h AH={ah:02X}h")

    def stop(self, what):
        self.error = f"{what} is not emulated here"
        self.uc.emu_stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("exe")
    parser.add_argument("--map", default=str(HERE.parent / "build" / "dos" / "selfx.map"))
    parser.add_argument("--tail", default=" /T", help="the command tail, a blank first (default: test only)")
    parser.add_argument("--top", type=int, default=15)
    parser.add_argument("--listing", help="a function whose instructions to list with their counts")
    args = parser.parse_args()
    exe = Path(args.exe).read_bytes()
    sections = sorted((int(a, 16), int(n, 16), name) for name, a, n in re.findall(
        r"^ (\.text\S*)\s*\n\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", Path(args.map).read_text(), re.M))
    starts = [s for s, _, _ in sections]

    uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
    uc.mem_map(0, 0x110000)
    header = exe[8] | exe[9] << 8
    last_page, pages = exe[2] | exe[3] << 8, exe[4] | exe[5] << 8
    module_end = (pages - 1) * 512 + last_page if last_page else pages * 512
    uc.mem_write((PREFIX_SEGMENT + 0x10) * 16, exe[header * 16:module_end])
    tail = args.tail.encode("cp437")
    prefix = bytearray(256)
    prefix[0x2C:0x2E] = ENVIRONMENT_SEGMENT.to_bytes(2, "little")
    prefix[0x80] = len(tail)
    prefix[0x81:0x82 + len(tail)] = tail + b"\r"
    uc.mem_write(PREFIX_SEGMENT * 16, bytes(prefix))
    uc.mem_write(ENVIRONMENT_SEGMENT * 16, b"PATH=C:\\\0\0\x01\0" + PROGRAM_PATH + b"\0")
    ss_sp = (exe[14] | exe[15] << 8, exe[16] | exe[17] << 8)
    for name, value in (("DS", PREFIX_SEGMENT), ("ES", PREFIX_SEGMENT), ("CS", PREFIX_SEGMENT),
                        ("SS", (ss_sp[0] + PREFIX_SEGMENT + 0x10) & 0xFFFF), ("SP", ss_sp[1])):
        uc.reg_write(getattr(r, "UC_X86_REG_" + name), value)

    dos = Dos(uc, exe)
    counts = collections.Counter()
    base = PREFIX_SEGMENT * 16
    uc.hook_add(unicorn.UC_HOOK_INTR, dos.interrupt)
    uc.hook_add(unicorn.UC_HOOK_CODE, lambda uc, address, size, _: counts.update((address - base,)))
    uc.emu_start(base + (exe[20] | exe[21] << 8), 0xFFFFF, count=STEP_LIMIT)
    if dos.error:
        sys.exit("dos_profile.py: " + dos.error)

    def section_of(offset):
        i = bisect.bisect_right(starts, offset) - 1
        if i >= 0 and offset < sections[i][0] + sections[i][1]:
            return sections[i][2]
        return "the entry code" if offset < (starts[0] if starts else 0x10000) else "elsewhere"

    per = collections.Counter()
    for offset, n in counts.items():
        per[section_of(offset)] += n
    total = sum(per.values())
    print(dos.console.decode("cp437", "replace").replace("\0", " ").strip())
    print(f"\nexit status {dos.status}; {total:,} instructions")
    for name, n in per.most_common(args.top):
        print(f"{n:14,} {100 * n / total:5.1f}%  {name.removeprefix('.text.')}")
    if args.listing:
        disassembler = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_16)
        for offset in sorted(o for o in counts if args.listing in section_of(o)):
            insn = next(disassembler.disasm(bytes(uc.mem_read(base + offset, 16)), offset), None)
            text = f"{insn.mnemonic} {insn.op_str}" if insn else "?"
            print(f"{counts[offset]:12,} {offset:04X}  {text}")


if __name__ == "__main__":
    main()
