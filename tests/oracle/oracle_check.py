#!/usr/bin/python3
"""Cross-checks our table driver against DBF readers we did not write.

Tables come from three writers: `doktool sample` and oracle_writer (our driver), and
xbase_write.pl (perl's XBase module). Each table is read by `doktool dump` and by an
independent reader (python3-dbfread, or perl XBase through xbase_read.pl); every record must
carry the same values in both readings, field by field.

usage: oracle_check.py --doktool PATH --writer PATH --reader dbfread|xbase --source
       sample|ours|xbase
"""
import argparse
import csv
import io
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True).stdout


def our_reading(doktool, path):
    """(field names, [(deleted, [values])]) from doktool dump, values as dump texts."""
    text = run(doktool, "dump", path).decode("utf-8")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    header, body = rows[0], rows[1:]
    assert header[:2] == ["RECNO", "DELETED"], header
    records = []
    for n, row in enumerate(body, 1):
        assert row[0] == str(n), row
        records.append((row[1] == "T", row[2:]))
    return header[2:], records


def norm(kind, value):
    """A reader's value in the form doktool dump writes it."""
    if kind == "C":
        return (value or "").rstrip(" ")
    if kind in "NF":
        return None if value in (None, "") else float(value)
    if kind == "D":
        if value in (None, ""):
            return ""
        if hasattr(value, "isoformat"):
            return value.isoformat()
        value = str(value)
        return "%s-%s-%s" % (value[0:4], value[4:6], value[6:8])
    if kind == "L":
        return "T" if value in (True, "1", 1) else "F"
    if kind == "M":
        return (value or "").replace("\r", "\n")
    return value


def ours_norm(kind, text):
    if kind in "NF":
        return None if text == "" else float(text)
    return text


def dbfread_reading(path):
    import dbfread  # Debian's python3-dbfread

    table = dbfread.DBF(path, encoding="cp858", char_decode_errors="strict",
                        ignore_missing_memofile=False)
    kinds = {f.name: f.type for f in table.fields}
    names = [f.name for f in table.fields]

    def rows(records):
        return [[norm(kinds[n], r[n]) for n in names] for r in records]

    return names, [kinds[n] for n in names], rows(table.records), rows(table.deleted)


def xbase_reading(path):
    lines = run("perl", os.path.join(HERE, "xbase_read.pl"), path).decode("ascii").splitlines()
    assert lines[0].startswith("FIELDS "), lines[0]
    layout = [item.split(":") for item in lines[0][len("FIELDS "):].split(" ")]
    names = [n for n, _ in layout]
    kinds = [k for _, k in layout]
    records = []
    for line in lines[1:]:
        cells = line.split("\t")
        values = []
        for kind, cell in zip(kinds, cells[1:]):
            raw = None if cell == "U" else bytes.fromhex(cell[1:]).decode("cp858")
            if kind == "M" and raw is not None:
                # XBase looks for the 0x1A 0x1A pair block by block and reads on when a memo
                # of 511 bytes puts the pair across a block boundary (its own files too); the
                # text ends at the first 0x1A by the format's rule.
                raw = raw.split("\x1a", 1)[0]
            values.append(norm(kind, raw))
        records.append((cells[0] == "1", values))
    return names, kinds, records


# What oracle_writer means to store, in the form norm() gives the readers' values: with the
# source "ours" each independent reader must see exactly this, not only agree with our reading.
WRITTEN = [
    (False, ["Aalen", 12.5, 7.0, "2020-03-01", "T", "first line\nsecond line", "w" * 300]),
    (False, ["M\u00fcnchen", -3.25, -12.0, "1999-12-31", "F", "x" * 511, "short"]),
    (True, ["deleted", 1.0, 1.0, "2000-02-29", "T", "y" * 512, ""]),
    (False, ["G\u00f6ttingen", 1234.56, 9999.0, "2024-01-01", "T", "z" * 1500 + "\nend",
             "\u00df" * 10]),
    (False, ["", None, None, "", "F", "", ""]),  # appended and left blank
]


def compare_written(label, expected, got, names, failures):
    if len(expected) != len(got):
        failures.append("%s: reader %d records, written %d" % (label, len(got), len(expected)))
    for i, (e, g) in enumerate(zip(expected, got)):
        for name, ev, gv in zip(names, e, g):
            if ev != gv:
                failures.append("%s record %d field %s: reader %r, written %r" %
                                (label, i + 1, name, gv, ev))


def make_table(args, workdir):
    if args.source == "sample":
        run(args.doktool, "sample", workdir)
        return os.path.join(workdir, "dok.dbf")
    if args.source == "ours":
        run(args.writer, workdir)
        return os.path.join(workdir, "ours.dbf")
    path = os.path.join(workdir, "theirs.dbf")
    run("perl", os.path.join(HERE, "xbase_write.pl"), path)
    return path


def compare(label, names, kinds, expected, got, failures):
    if len(expected) != len(got):
        failures.append("%s: %d records, ours %d" % (label, len(expected), len(got)))
    for i, (e, g) in enumerate(zip(expected, got)):
        g = [ours_norm(k, v) for k, v in zip(kinds, g)]
        for name, ev, gv in zip(names, e, g):
            if ev != gv:
                failures.append("%s record %d field %s: reader %r, ours %r" %
                                (label, i + 1, name, ev, gv))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--doktool", required=True)
    p.add_argument("--writer", required=True)
    p.add_argument("--reader", choices=["dbfread", "xbase"], required=True)
    p.add_argument("--source", choices=["sample", "ours", "xbase"], required=True)
    args = p.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        path = make_table(args, workdir)
        our_names, ours = our_reading(args.doktool, path)
        if args.reader == "dbfread":
            names, kinds, live, deleted = dbfread_reading(path)
            compare("live", names, kinds, live, [v for d, v in ours if not d], failures)
            compare("deleted", names, kinds, deleted, [v for d, v in ours if d], failures)
            checked = len(live) + len(deleted)
            if args.source == "ours":
                compare_written("written live", [v for d, v in WRITTEN if not d], live, names,
                                failures)
                compare_written("written deleted", [v for d, v in WRITTEN if d], deleted, names,
                                failures)
        else:
            names, kinds, records = xbase_reading(path)
            compare("flags", ["DELETED"], ["L"], [[d] for d, _ in records],
                    [[d] for d, _ in ours], failures)
            compare("records", names, kinds, [v for _, v in records], [v for _, v in ours],
                    failures)
            checked = len(records)
            if args.source == "ours":
                compare_written("written", [[d] + v for d, v in WRITTEN],
                                [[d] + v for d, v in records], ["DELETED"] + names, failures)
        if names != our_names:
            failures.append("field names: reader %s, ours %s" % (names, our_names))
        if checked == 0:
            failures.append("no records to compare")
    for f in failures:
        print(f)
    print("%s reading %s: %d records, %d differences" %
          (args.reader, args.source, checked, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
