#!/usr/bin/env python3
"""Writes the benchmark corpus: text, program-like binary, random bytes, the bytes of
gzip streams (data already compressed, as a .gz or .zip inside an archive is), and text
of short words from a small alphabet.

    corpus.py DIR [MEGABYTES]

The same arguments always give the same files."""
import argparse
import random
import zlib
from pathlib import Path

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at which but have an "
         "they you were her all she there would their we him been has when who will more no if out so said what up "
         "its about into than them can only other new some could time these two may then do first any my now such "
         "like our over man me even most made after also did many before must through back years where much your "
         "way well down should because each just those people mr how too little state good very make world still "
         "own see men work long get here between both life being under never day same another know while last "
         "archive entry decoder buffer stub header method crunched squeezed packed stored directory file").split()


def text(size, rng):
    out, line = [], []
    total = 0
    while total < size:
        word = rng.choice(WORDS)
        if rng.random() < 0.08:
            word = word.capitalize()
        line.append(word)
        if rng.random() < 0.1:
            line[-1] += rng.choice(",.;:")
        if sum(len(w) + 1 for w in line) > 64:
            s = " ".join(line) + "\r\n"
            out.append(s)
            total += len(s)
            line = []
    return "".join(out).encode()[:size]


def binary(size, rng):
    # Records with small integers, runs of zeros and repeated strings, like a program's data.
    out = bytearray()
    while len(out) < size:
        kind = rng.random()
        if kind < 0.3:
            out += bytes(rng.randrange(16) for _ in range(rng.randrange(4, 32)))
        elif kind < 0.5:
            out += b"\x00" * rng.randrange(8, 200)
        elif kind < 0.7:
            out += rng.choice([b"\x55\x8b\xec", b"\xb4\x4c\xcd\x21", b"\x90" * 6, b"MZ\x90\x00"]) * rng.randrange(1, 5)
        else:
            out += rng.randbytes(rng.randrange(4, 64))
    return bytes(out[:size])


def random_bytes(size, rng):
    # In pieces: one call for a large size overflows.
    piece = 64 << 20
    return b"".join(rng.randbytes(min(piece, size - at)) for at in range(0, size, piece))


def gzipped(size, rng):
    # Deflate streams of text and binary pieces, one after another, as compressed
    # members inside an archive are; each piece turned at a point of its own, so that no
    # two streams are alike.
    pool = [text(1 << 20, rng) for _ in range(4)] + [binary(1 << 20, rng) for _ in range(4)]
    out = bytearray()
    while len(out) < size:
        piece = rng.choice(pool)
        turn = rng.randrange(len(piece))
        out += zlib.compress(piece[turn:] + piece[:turn], 6)
    return bytes(out[:size])


def short_words(size, rng):
    # Words of one to three letters from six: LZW strings grow long and runs are rare,
    # unlike the English-like text.
    out, total = [], 0
    while total < size:
        words = ["".join(rng.choice("etaoin") for _ in range(rng.randrange(1, 4))) for _ in range(14)]
        s = " ".join(words) + "\r\n"
        out.append(s)
        total += len(s)
    return "".join(out).encode()[:size]


def main():
    parser = argparse.ArgumentParser(description="Writes the benchmark corpus into DIR.")
    parser.add_argument("dir", type=Path)
    parser.add_argument("megabytes", type=float, nargs="?", default=4)
    args = parser.parse_args()
    folder = args.dir
    size = int(args.megabytes * 1024 * 1024)
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(1985)
    (folder / "TEXT.TXT").write_bytes(text(size, rng))
    (folder / "BINARY.BIN").write_bytes(binary(size, rng))
    (folder / "RANDOM.BIN").write_bytes(random_bytes(size, rng))
    (folder / "GZIP.BIN").write_bytes(gzipped(size, rng))
    # A generator of its own, so that the files above stay as they were.
    (folder / "SHORT.TXT").write_bytes(short_words(size, random.Random(2026)))


if __name__ == "__main__":
    main()
