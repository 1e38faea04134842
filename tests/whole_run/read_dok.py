#!/usr/bin/python3
# Prints a DBF table as an independent reader sees it: one line per record, fields joined with
# "|", live records in record order first, then the deleted ones marked "*". Dates ISO, logicals
# T/F, CR and LF in memos written as \r and \n. Text is decoded from code page 858.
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


table = DBF(sys.argv[1], encoding='cp858', char_decode_errors='strict')
out = []
for rec in table:
    out.append('|'.join(fmt(v) for v in rec.values()))
for rec in table.deleted:
    out.append('*' + '|'.join(fmt(v) for v in rec.values()))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
