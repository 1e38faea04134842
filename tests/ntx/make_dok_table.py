#!/usr/bin/env python3
"""Writes a large DOK table for index runs: make_dok_table.py DIR RECORDS [SEED].

DIR/dok.dbf gets LKZ C 1, DOK C 5, ORTVERBAND C 20, CALLSIGNS C 30, SO_DOK L, DOK_DXCC C 3 and
RECORDS records with random DOKs (letters, digits, umlauts, blanks; many repeated, some in lower
case, every 50th deleted). No memo field, so no memo file is needed."""
import random
import struct
import sys

FIELDS = [("LKZ", "C", 1), ("DOK", "C", 5), ("ORTVERBAND", "C", 20), ("CALLSIGNS", "C", 30),
          ("SO_DOK", "L", 1), ("DOK_DXCC", "C", 3)]
CHARS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \x8e\x99\x9a\x84\x94\x81"


def main():
    out_dir, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    rec_len = 1 + sum(w for _, _, w in FIELDS)
    header_len = 32 + 32 * len(FIELDS) + 2
    with open(f"{out_dir}/dok.dbf", "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 0x03, 121, 8, 7, count, header_len, rec_len))
        for name, typ, width in FIELDS:
            f.write(struct.pack("<11sc4xBB14x", name.encode(), typ.encode(), width, 0))
        f.write(b"\x0d\x00")
        batch = []
        for n in range(count):
            dok = bytes(rng.choice(CHARS) for _ in range(rng.randint(1, 5))).ljust(5)
            lkz = b"d" if n % 97 == 0 else b"D"
            flag = b"*" if n % 50 == 0 else b" "
            batch.append(flag + lkz + dok + b"Ortsverband".ljust(20) + b" ".ljust(30) + b"F" +
                         b"DL ")
            if len(batch) == 10000:
                f.write(b"".join(batch))
                batch = []
        f.write(b"".join(batch))
        f.write(b"\x1a")


if __name__ == "__main__":
    main()
