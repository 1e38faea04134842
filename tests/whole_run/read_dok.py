#!/usr/bin/python3
# Prints a DBF table as an independent reader sees it: one line per record, fields joined with
# "|", live records in record order first, then the deleted ones marked "*". Dates ISO, logicals
# T/F, CR and LF in memos written as \r and \n. Text is decoded from code page 858.
# usage: read_dok.py TABLE [TABLE...]
import sys

from dbfread import DBF


def fmt(v):
    if v is None:
        return ''
    if isinstance(v, bool):
        return 'T' if v else 'F'
    if hasattr(v, 'isoformat'):
        return v.isoformat()
    return str(v).replace('\r', '\\r').replace('\n', '\\n')


def lines(path):
    table = DBF(path, encoding='cp858', char_decode_errors='strict')
    out = []
    for rec in table:
        out.append('|'.join(fmt(v) for v in rec.values()))
    for rec in table.deleted:
        out.append('*' + '|'.join(fmt(v) for v in rec.values()))
    return out


# Several tables: each under a line "== PATH"; one that cannot be read shows "!! " and why.
if len(sys.argv) == 2:
    out = lines(sys.argv[1])
else:
    out = []
    for path in sys.argv[1:]:
        out.append('== ' + path)
        try:
            out.extend(lines(path))
        except Exception as e:  # what the reader says about a damaged table is the result
            out.append('!! %s: %s' % (type(e).__name__, e))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
