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


def system_block(size):
    """The first `size` bytes of a system block as a fresh install writes it."""
    b = bytearray(66300)
    b[5] = b[6] = 1  # confirmations, movies
    struct.pack_into("<ii", b, 8, -1, -1)  # last save slot, last auto-save slot
    b[16:35] = bytes([100, 70, 100, 80, 64, 64, 70, 70, 0] + [100] * 10)
    b[220:239] = b[16:35]
    struct.pack_into("<II", b, 628, 30, 50)  # text speed, auto wait
    b[656] = 178
    struct.pack_into("<i", b, 5664 + 4 * 3, 7)  # a global flag
    b[14464] = 1  # a read mark
    struct.pack_into("<I", b, 64464, 3)  # auto-save ring
    face = sjis("ＭＳ ゴシック")
    b[64484:64484 + len(face)] = face
    return bytes(b[:size])


def save_slots():
    """Three save slots: in use, with a scene, sound and a resume offset each."""
    slots = b""
    for n in range(3):
        s = bytearray(18952)
        s[0] = 1
        struct.pack_into("<HBBBBB", s, 2, 2026, 5, 28, 12, 30, n)
        struct.pack_into("<ii", s, 1012, 0, 8 + 13 * n)  # card offset, resume offset
        s[1020] = 3  # music track
        s[1064:1068] = b"bg01"
        s[1496:1503] = b"chara01"
        s[4364:4371] = b"Sparkle"
        struct.pack_into("<iiii", s, 6964, 100, 200, 64, 64)
        s[7396:7404] = b"amb_wind"
        s[18844] = 1  # camera zoom
        struct.pack_into("<ffii", s, 18848, 512.0, 384.0, 1500, 300)
        struct.pack_into("<i", s, 18808, 71)  # persistent shake
        slots += bytes(s)
    return slots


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
    # First byte even: the plain data, stored with its check; odd: the file.
    write("FuzzSystemFile", "fresh.bin", b"\x00" + system_block(65000))
    write("FuzzSystemFile", "short.bin", b"\x00" + system_block(700))
    write("FuzzSystemFile", "file.bin", b"\x01\x00\x00\x00\x01" + bytes(range(16)) + b"data" * 8)
    write("FuzzSaveFile", "three.bin", b"\x00" + save_slots())
    write("FuzzSaveFile", "file.bin", b"\x01\x00\x00\x00\x01" + bytes(range(16)) + b"MOCS" + bytes(8))
    write("FuzzPositionFile", "flag.ini", b"-20\r\n35")
    write("FuzzPositionFile", "scenario.ini", b"800\r\n10\r\n")
    write("FuzzPositionFile", "odd.ini", b"  +44x\n\n-2147483649\r")


if __name__ == "__main__":
    main()
