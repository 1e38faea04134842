#!/usr/bin/python3
"""doktool sample and doktool dump from the outside: the sample's content as dumped, CSV quoting,
and the exit code and message for missing and damaged tables.

usage: dump_check.py DOKTOOL
"""
import csv
import io
import os
import struct
import subprocess
import sys
import tempfile


def table_bytes(fields, records, version=0x03):
    """A table file built by hand: fields as (name, type, width), records as byte strings."""
    hl = 32 + 32 * len(fields) + 2
    rl = 1 + sum(w for _, _, w in fields)
    out = struct.pack("<BBBBIHH20x", version, 121, 8, 7, len(records), hl, rl)
    for name, kind, width in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, 0)
    out += b"\r\x00"
    for r in records:
        out += b" " + r
    return out + b"\x1a"


def dump(doktool, path):
    p = subprocess.run([doktool, "dump", path], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def main():
    doktool = sys.argv[1]
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    with tempfile.TemporaryDirectory() as d:
        subprocess.run([doktool, "sample", d], check=True, capture_output=True)
        rc, out, err = dump(doktool, os.path.join(d, "dok.dbf"))
        check(rc == 0 and err == "", "sample dump: rc %d, %r" % (rc, err))
        rows = list(csv.reader(io.StringIO(out, newline="")))
        check(rows[0] == ["RECNO", "DELETED", "LKZ", "DOK", "ORTVERBAND", "DOK_VON", "DOK_BIS",
                          "CALLSIGNS", "SO_DOK", "DOK_DXCC", "DOK_MEMO", "BEMERKUNG"],
              "header row %r" % rows[0])
        by_dok = {r[3]: r for r in rows[1:]}
        check([r[0] for r in rows[1:]] == [str(i) for i in range(1, len(rows))], "record order")
        check(by_dok["B13"][1] == "T" and sum(r[1] == "T" for r in rows[1:]) == 1,
              "one deleted record, B13")
        check("x01" in by_dok, "a DOK in lower case")
        check(by_dok["A15"][4] == "Göppingen", "umlaut: %r" % by_dok["A15"][4])
        check(by_dok["70JFD"][5:9] == ["2022-01-01", "2022-12-31", "A01:DL70JFD", "T"],
              "special DOK: %r" % by_dok["70JFD"][5:9])
        check(by_dok["A01"][10] == "OV Aalen\nClubabend jeden 2. Freitag\nQSL via Büro",
              "memo with LF: %r" % by_dok["A01"][10])
        check(by_dok["A02"][5] == "" and by_dok["A02"][8] == "F", "empty date, false")
        announcements = open(os.path.join(d, "sonderdok.txt"), "rb").read()
        check(announcements.count(b"\r\n") == 6 and b"\xe4" in announcements,
              "announcements in Windows bytes with CR LF")

        # Quoting as RFC 4180, code page 858 to UTF-8, numbers as stored.
        path = os.path.join(d, "q.dbf")
        with open(path, "wb") as f:
            f.write(table_bytes([("T", "C", 8), ("N", "N", 6)],
                                [b'a,"b"\x81  ' + b"  -1.5", b"plain   " + b"      "]))
        rc, out, err = dump(doktool, path)
        check(rc == 0, "quoting table rc %d %r" % (rc, err))
        check(out == 'RECNO,DELETED,T,N\n1,F,"a,""b""ü",-1.5\n2,F,plain,\n', "quoting: %r" % out)

        # Missing and damaged tables.
        rc, out, err = dump(doktool, os.path.join(d, "none.dbf"))
        check(rc == 1 and out == "" and "Open error" in err and "(DOS Error 2)" in err,
              "missing table: %d %r" % (rc, err))
        with open(path, "wb") as f:
            f.write(table_bytes([("T", "C", 8)], [b"x" * 8], version=0x04))
        rc, out, err = dump(doktool, path)
        check(rc == 1 and out == "" and "DBFNTX/1012" in err, "damaged table: %d %r" % (rc, err))

    for f in failures:
        print(f)
    print("dump checks: %d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
