#!/usr/bin/env python3
"""Puts the page's module into a classic script as base64:

    embed_wasm.py selfx.wasm selfx-wasm.js

A page opened from disk may not fetch() a file beside it, but it may run a script."""
import base64
import sys
from pathlib import Path

module = Path(sys.argv[1]).read_bytes()
text = base64.b64encode(module).decode("ascii")
Path(sys.argv[2]).write_text(
    "// selfx.wasm (%d bytes), made by the build: the stub's core for the page.\n"
    "var SELFX_WASM_BASE64 = \"%s\";\n" % (len(module), text))
