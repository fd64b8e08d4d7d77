#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets that no test fixture covers.

The readers of sounds, pictures and movies start from the fixtures of the
tests (tests/fixtures/sound, png, pictures, movies; see scripts/fuzz.sh).
Run from anywhere: python3 tests/fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")


def write(target, name, data):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def sjis(text):
    return text.encode("cp932")


def pack(entries):
    """count, records (id, offset, size), NUL-ended names, data."""
    names = b"".join(name + b"\0" for name, _ in entries)
    offset = 4 + 12 * len(entries) + len(names)
    records = b""
    for i, (_, data) in enumerate(entries):
        records += struct.pack("<III", i, offset, len(data))
        offset += len(data)
    return struct.pack("<I", len(entries)) + records + names + b"".join(d for _, d in entries)


def main():
    write("FuzzPack", "two.pck", pack([(b"a.eog", b"0123456789"), (sjis("表.eog"), b"xyz")]))
    write("FuzzPack", "empty_entry.pck", pack([(b"e.wav", b"")]))
    write("FuzzSecret", "container.gax", b"\x00\x00\x00\x01" + bytes(range(16)) + b"payload of the container")
    write("FuzzSecret", "header_only.gax", b"\x00\x00\x00\x01" + bytes(16))
    write("FuzzTokenizer", "source.txt",
          b"\x05int a = 0x1F, b = -12; // comment\r\n/* block\n */ \"quoted text\" 3.25 0101 "
          + sjis("漢字 ソ表") + b" @@\r\n")
    write("FuzzTokenizer", "numbers.txt", b"\x41 12 0x7fffffff 1e10 -0 FFFFFFFF 3.5e-2 ;\n")
    write("FuzzTextImage", "lines.txt", b"\x04" + b"800\r\n10\r\n" + sjis("あい") + b"\r\nab\rc\n\r\n")
    write("FuzzTextImage", "binary.bin", b"\x10abcdef\0" + struct.pack("<IHdf", 7, 3, 2.5, 1.5))
    for i, text in enumerate([
            "@n" + "漢字" + "@[漢字:かんじ]" + "@cFF00FF00" + "色" + "@m" + "@@",
            "@[AB:ab]@s10@w500@h@r@b@[:]" + "ソ]" + "@[" + "表:",
            "@cZZ@c0@[a:b]c@n@n" + "あ" * 40]):
        write("FuzzMarkup", f"markup{i}.txt", b"\x20" + sjis(text))
    write("FuzzSjis", "mixed.txt", sjis("cg\\表\\a.txt") + b"\x81" + b"AbC" + sjis("ＡｂＣ"))
    write("FuzzSjis", "utf8.txt", "ゲーム/データ".encode("utf-8"))


if __name__ == "__main__":
    main()
