#!/usr/bin/python3
"""Generates the code page 936 (GBK) tables of src/util/GbkText.cpp.

Usage: gen_cp936.py OUT.inc          write the table
       gen_cp936.py --check OUT.inc  regenerate and compare with the checked-in table (exit 1 on a
                                     difference, 77 when ICU's uconv is not installed)

Sources, both on every Debian machine with icu-devtools:
  * Python's "gbk" codec: Microsoft's CP936 table, 21,791 double-byte codes, no private-use codes.
  * ICU's "windows-936-2000" converter (uconv): the same 21,791 codes with the same values, plus
    2,149 private-use mappings.

The table we ship is Python's 21,791 codes plus those private-use mappings of code page 936 that
stand for characters GBK itself defines but Unicode lacked when the code page was fixed: the two
pinyin letters A8BC (U+E7C7) and A8BF (U+E7C8), and the 80 components FE50..FEA0 at the end of
GBK/4 (U+E815..U+E864; FE7F is not a GBK code). The other private-use mappings of ICU (the three
user-defined areas, and the positions GBK leaves empty, which GB18030 filled later) are left out:
text carrying them is not GBK text. (Written as one range over FE7F, FE50..FEA0 would count 21,874
codes in 2,599 ranges, but would put FE80..FEA0 one UTF-16 value off code page 936; our ranges stop
at FE7F, so the table has 21,873 codes in 2,600 ranges and 7,756 pairs.)

The table is written as (GBK, UTF-16) pairs and (first GBK, last GBK, first UTF-16) ranges of
codes that follow each other within one lead byte. Every value is checked in both directions
against both sources before anything is written.
"""
import os
import shutil
import subprocess
import sys
import tempfile

ICU_NAME = "windows-936-2000"
# GBK characters that code page 936 maps into the private-use area.
PUA_EXTRAS = [0xA8BC, 0xA8BF] + [c for c in range(0xFE50, 0xFEA1) if c != 0xFE7F]


def all_double_byte_codes():
    return [(lead << 8) | trail for lead in range(0x81, 0xFF) for trail in range(0x40, 0xFF) if trail != 0x7F]


def python_table(codes):
    table = {}
    for c in codes:
        try:
            s = bytes([c >> 8, c & 0xFF]).decode("gbk")
        except UnicodeDecodeError:
            continue
        if len(s) == 1:
            table[c] = ord(s)
    return table


def run_uconv(args, data):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.bin")
        with open(src, "wb") as f:
            f.write(data)
        out = subprocess.run(["uconv"] + args + [src], check=True, stdout=subprocess.PIPE)
        return out.stdout


def icu_decode_table(codes):
    # One code per line; unmapped bytes come out as \x escapes, so only mapped codes give one character.
    data = b"".join(bytes([c >> 8, c & 0xFF, 0x0A]) for c in codes)
    text = run_uconv(["-f", ICU_NAME, "-t", "utf-8", "--no-fallback", "--from-callback", "escape-unicode"], data)
    lines = text.decode("utf-8").split("\n")
    return {c: ord(line) for c, line in zip(codes, lines) if len(line) == 1}


def icu_encode(values):
    data = "".join(chr(u) + "\n" for u in values).encode("utf-8")
    out = run_uconv(["-f", "utf-8", "-t", ICU_NAME, "--no-fallback", "--to-callback", "stop"], data)
    rows = out.split(b"\n")[:len(values)]
    return [(r[0] << 8) | r[1] if len(r) == 2 else None for r in rows]


def build_table():
    codes = all_double_byte_codes()
    py = python_table(codes)
    icu = icu_decode_table(codes)
    errors = []
    if len(py) != 21791:
        errors.append("python gbk maps %d codes, expected 21,791" % len(py))
    for c, u in py.items():
        if icu.get(c) != u:
            errors.append("%04X: python U+%04X, ICU %s" % (c, u, icu.get(c)))
        try:
            if chr(u).encode("gbk") != bytes([c >> 8, c & 0xFF]):
                errors.append("%04X: python does not encode U+%04X back" % (c, u))
        except UnicodeEncodeError:
            errors.append("%04X: python cannot encode U+%04X" % (c, u))
    table = dict(py)
    for c in PUA_EXTRAS:
        if c in py or c not in icu or not (0xE000 <= icu[c] <= 0xF8FF):
            errors.append("%04X is not a private-use mapping of %s" % (c, ICU_NAME))
        else:
            table[c] = icu[c]
    keys = sorted(table)
    back = icu_encode([table[c] for c in keys])
    for c, b in zip(keys, back):
        if b != c:
            errors.append("%04X: ICU encodes U+%04X as %s" % (c, table[c], b))
    if len(set(table.values())) != len(table):
        errors.append("two codes share one UTF-16 value")
    return table, errors


def split_runs(table):
    keys = sorted(table)
    pairs, ranges = [], []
    i = 0
    while i < len(keys):
        j = i
        while j + 1 < len(keys) and keys[j + 1] == keys[j] + 1 and table[keys[j + 1]] == table[keys[j]] + 1:
            j += 1
        if i == j:
            pairs.append((keys[i], table[keys[i]]))
        else:
            ranges.append((keys[i], keys[j], table[keys[i]]))
        i = j + 1
    return pairs, ranges


def render(table):
    pairs, ranges = split_runs(table)
    out = []
    out.append("// Code page 936 (GBK) double-byte mappings. Generated by tools/gbkgen/gen_cp936.py from")
    out.append("// Python's gbk codec and ICU's %s converter; do not edit by hand." % ICU_NAME)
    out.append("// %d codes: %d single pairs and %d ranges of consecutive codes." % (len(table), len(pairs), len(ranges)))
    out.append("")
    out.append("static const uint16_t kCp936Pairs[%d][2] = {" % len(pairs))
    for k in range(0, len(pairs), 8):
        out.append("    " + " ".join("{0x%04X,0x%04X}," % p for p in pairs[k:k + 8]))
    out.append("};")
    out.append("")
    out.append("static const uint16_t kCp936Ranges[%d][3] = {" % len(ranges))
    for k in range(0, len(ranges), 6):
        out.append("    " + " ".join("{0x%04X,0x%04X,0x%04X}," % r for r in ranges[k:k + 6]))
    out.append("};")
    out.append("")
    return "\n".join(out), pairs, ranges


def main(argv):
    check = len(argv) == 3 and argv[1] == "--check"
    if len(argv) != 2 and not check:
        print(__doc__)
        return 2
    path = argv[-1]
    if shutil.which("uconv") is None:
        print("uconv (icu-devtools) is not installed")
        return 77 if check else 1
    table, errors = build_table()
    if table.get(0xA8BC) != 0xE7C7 or table.get(0xFE50) != 0xE815:
        errors.append("A8BC or FE50 lost its private-use value")
    if errors:
        print("\n".join(errors[:50]))
        return 1
    text, pairs, ranges = render(table)
    print("%d double-byte codes (21,791 + %d private-use), %d pairs, %d ranges"
          % (len(table), len(table) - 21791, len(pairs), len(ranges)))
    if check:
        with open(path, encoding="ascii") as f:
            same = f.read() == text
        print("checked-in table is " + ("current" if same else "OUT OF DATE"))
        return 0 if same else 1
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
