#!/usr/bin/env python3
"""Checks that every include in src/ runs down the floors of docs/ARCHITECTURE.md.

Each folder may include only the folders its rule names (its own always). A quoted
include is found as the compiler finds it: beside the including file, then from src/
and src/stub/; a bare name found nowhere ("far_memory.h") is the platform's part,
which only the platform contract (platform/platform.h) and the platforms take.

  check_layers.py SOURCE_DIR                  check the tree; status 1 on a violation
  check_layers.py SOURCE_DIR --probe FILE INC  the same, as if FILE also included INC,
                                               for the test that the check catches it
"""
import os
import re
import sys

# Floors, by the folder that holds them (longest first wins).
FLOORS = [
    ("src/stub/platform/dos", "platform/dos"),
    ("src/stub/platform/flat", "platform/flat"),
    ("src/stub/platform/host", "platform/host"),
    ("src/stub/platform/wasm", "platform/wasm"),
    ("src/stub", "core"),
    ("src/format", "format"),
    ("src/crc16", "crc16"),
    ("src/os", "os"),
    ("src/codepage", "codepage"),
    ("src/reader", "reader"),
    ("src/packer", "packer"),
    ("src/host", "host"),
    ("src/page", "page"),
    ("src/writer", "writer"),
    ("src/tool", "tool"),
]

PLATFORM_PART = "a platform's part"

# What each floor may include besides itself.
ALLOWED = {
    "format": set(),
    "crc16": set(),
    "os": set(),
    "codepage": {"format"},
    "reader": {"format"},
    "packer": {"format"},
    "core": {"format"},
    "platform/dos": {"core", "format"},
    "platform/flat": {"core", "format"},
    "platform/host": {"platform/flat", "core", "format", "crc16", "codepage", "os"},
    "platform/wasm": {"platform/flat", "core", "format", "crc16"},
    "host": {"platform/host", "platform/flat", "core", "format", "crc16", "codepage", "os"},
    "page": {"platform/wasm", "core", "format", "reader"},
    "writer": {"format", "codepage", "crc16", "os"},
    "tool": {"host", "writer", "reader", "packer", "format", "codepage", "crc16", "os"},
}

# Single files a floor may take from a floor it may not otherwise include: the memory
# plan, which stubseal packs the image by.
EXCEPTIONS = {("tool", "src/stub/platform/memory_plan.h")}

# Only these take a platform's part through the include path.
TAKES_PLATFORM_PART = {"src/stub/platform/platform.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def floor_of(path):
    for folder, floor in FLOORS:
        if path == folder or path.startswith(folder + "/"):
            return floor
    return None


def resolve(root, including, name):
    for base in (os.path.dirname(including), "src", "src/stub"):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def violations(root, probe=None):
    found = []
    for directory, _, files in sorted(os.walk(os.path.join(root, "src"))):
        for file in sorted(files):
            path = os.path.relpath(os.path.join(directory, file), root)
            floor = floor_of(path)
            if floor is None or not file.endswith((".h", ".cpp", ".S")):
                continue
            with open(os.path.join(root, path), encoding="utf-8") as f:
                names = INCLUDE.findall(f.read())
            if probe and probe[0] == path:
                names.append(probe[1])
            for name in names:
                target = resolve(root, path, name)
                if target is None:
                    if path not in TAKES_PLATFORM_PART and not floor.startswith("platform/"):
                        found.append(f'{path}: "{name}" is {PLATFORM_PART}; only platform/platform.h takes one')
                    continue
                to = floor_of(target)
                if to is None or to == floor or to in ALLOWED[floor] or (floor, target) in EXCEPTIONS:
                    continue
                found.append(f'{path}: "{name}" runs from {floor} to {to}')
    return found


def main():
    args = sys.argv[1:]
    if len(args) not in (1, 4) or (len(args) == 4 and args[1] != "--probe"):
        sys.exit(__doc__)
    root = args[0]
    probe = (args[2], args[3]) if len(args) == 4 else None
    if probe and not os.path.isfile(os.path.join(root, probe[0])):
        sys.exit(f"check_layers.py: no file {probe[0]}")
    found = violations(root, probe)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layers: see docs/ARCHITECTURE.md")
        return 1
    print("every include runs down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
