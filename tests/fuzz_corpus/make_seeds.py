#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets: small valid inputs, one folder per target.

usage: make_seeds.py --doktool PATH --writer PATH --journal-seeds PATH [OUT]
       (OUT defaults to this folder; the programs are build/tools/doktool,
       build/tests/oracle/oracle_writer and build/fuzz/journal_seeds)

Tables come from our own writers (`doktool sample`, oracle_writer, `doktool reindex`) and from
writers we did not write (perl's XBase through tests/oracle/xbase_write.pl, and the plain
python table writer of tests/ntx); the journals come from a small import through our journal
(fuzz/journal_seeds); the other inputs are written out here. The seeds live in the
repository; run this again only when a format or a target's input layout changes, and review
the result as a diff.
"""
import argparse
import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)


def run(*cmd, cwd=None):
    subprocess.run(cmd, check=True, capture_output=True, cwd=cwd)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Corpus:
    def __init__(self, out):
        self.out = out

    def put(self, target, name, data):
        d = os.path.join(self.out, target)
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)


def dbf_input(dbf, dbt=b""):
    """dbf_fuzz's input: the table's length (2 bytes, little-endian), the table, the memo."""
    assert len(dbf) < 0x10000
    return struct.pack("<H", len(dbf)) + dbf + dbt


def empty_table():
    """The 67 bytes of a freshly created one-field table (SATZ_INHAL C 256)."""
    header = struct.pack("<BBBBIHH20x", 0x03, 121, 8, 7, 0, 32 + 32 + 2, 257)
    field = struct.pack("<11sc4xBB14x", b"SATZ_INHAL", b"C", 0, 1)
    return header + field + b"\x0d\x00\x1a"


def tables(c, args, work):
    # Our driver: the sample directory and the oracle writer's table of every field kind.
    sample = os.path.join(work, "sample")
    run(args.doktool, "sample", sample)
    c.put("dbf_fuzz", "ours_sample_dok", dbf_input(read(os.path.join(sample, "dok.dbf")),
                                                   read(os.path.join(sample, "dok.dbt"))))
    ours = os.path.join(work, "ours")
    os.makedirs(ours)
    run(args.writer, ours)
    c.put("dbf_fuzz", "ours_every_kind", dbf_input(read(os.path.join(ours, "ours.dbf")),
                                                   read(os.path.join(ours, "ours.dbt"))))
    c.put("dbf_fuzz", "ours_empty_no_memo", dbf_input(empty_table()))
    # perl's XBase.
    theirs = os.path.join(work, "theirs.dbf")
    run("perl", os.path.join(TESTS, "oracle", "xbase_write.pl"), theirs)
    c.put("dbf_fuzz", "xbase_every_kind", dbf_input(read(theirs), read(theirs[:-4] + ".dbt")))
    # dbt_fuzz: a block to read (2 bytes, little-endian), then the memo file.
    c.put("dbt_fuzz", "ours_sample_dok", struct.pack("<H", 3) + read(os.path.join(sample, "dok.dbt")))
    c.put("dbt_fuzz", "ours_every_kind", struct.pack("<H", 2) + read(os.path.join(ours, "ours.dbt")))
    c.put("dbt_fuzz", "xbase_every_kind", struct.pack("<H", 4) + read(theirs[:-4] + ".dbt"))
    # The plain table writer of the index tests (no memo), and its index built by doktool.
    for records in (0, 12, 300):
        d = os.path.join(work, "plain%d" % records)
        os.makedirs(d)
        run("python3", os.path.join(TESTS, "ntx", "make_dok_table.py"), d, str(records), "7")
        if records <= 12:
            c.put("dbf_fuzz", "python_dok_%d_records" % records,
                  dbf_input(read(os.path.join(d, "dok.dbf"))))
        run(args.doktool, "reindex", "dok", cwd=d)
        ntx = read(os.path.join(d, "dok.ntx"))
        assert ntx[0] % 2 == 0 and len(ntx) <= 16 * 1024  # taken as a whole file
        c.put("ntx_fuzz", "ours_index_%d_records" % records, ntx)
    run(args.doktool, "reindex", "dok", cwd=sample)
    c.put("ntx_fuzz", "ours_index_sample", read(os.path.join(sample, "dok.ntx")))
    # The sound index of the target itself, unchanged and with a few bytes changed: (offset,
    # value) patches on a page's key count, a child pointer and a key byte.
    c.put("ntx_fuzz", "patch_none", b"\x01")
    c.put("ntx_fuzz", "patch_count_pointer_key",
          b"\x01" + struct.pack("<HB", 0x400, 0) + struct.pack("<HB", 0x806, 0x10) +
          struct.pack("<HB", 0xC40, ord("Z")))
    c.put("ntx_fuzz", "patch_root", b"\x01" + struct.pack("<HB", 4, 0) + struct.pack("<HB", 5, 4))
    return read(os.path.join(sample, "sonderdok.txt"))


def texts(c, sample_text):
    # sdf_fuzz: the field width byte (width - 1), then the text file.
    c.put("sdf_fuzz", "sample_announcements", b"\xff" + sample_text)
    c.put("sdf_fuzz", "line_ends_mixed", b"\x13" + b"A01;x;DL1AAA;;;A01\r\nB02\nC03\rD04\n\rE05")
    c.put("sdf_fuzz", "end_mark_and_narrow", b"\x03" + b"long line cut\r\nnext\r\n\x1a")
    c.put("sdf_fuzz", "empty_lines", b"\x00" + b"\r\n\r\n\n\n")
    # input_check_fuzz: the first block of a chosen input file.
    c.put("input_check_fuzz", "sample_announcements", sample_text)
    c.put("input_check_fuzz", "lf_lines_and_umlauts",
          b"A01;Fest \xe4\xf6\xfc;DL0ABC;01.03.25;31.12.25;B05\nB02;x;DL1AAA;;;A01\n")
    c.put("input_check_fuzz", "bom_and_empty_lines", b"\xef\xbb\xbf\r\n\r\nA01;x;DL1AAA;;;A01")
    c.put("input_check_fuzz", "table_header", b"\x83\x7c\x01\x01\x02\x00\x00\x00\x61\x01")
    c.put("input_check_fuzz", "log_lines", b"Debug: >Search for: x<\r\nRecords read : 3\r\n")
    # line_check_fuzz: one input line as UTF-8 bytes.
    c.put("line_check_fuzz", "utf8_line", "A01;Jubiläum;DL0AB;01.01.2026;31.12.2026;B05".encode())
    c.put("line_check_fuzz", "bom_trailing_fields", b"\xef\xbb\xbfA01;x;DL0AB;;;B05;;")
    c.put("line_check_fuzz", "short", b";;;")
    c.put("line_check_fuzz", "broken", b"A 1;x;DL0AB;31.02.2026;xx;B05")
    c.put("line_check_fuzz", "quoted", '"75OVM";"Fest; mit ""Gast""";DK0OVM;2025-06-07;;"C12"'.encode())
    c.put("line_check_fuzz", "typographic", "A01;„Tag der offenen Tür“ – …;DL0AB;;;B05".encode())
    c.put("line_check_fuzz", "utf16le", "A01;Jubiläum;DL0AB;;;B05\r\n".encode("utf-16-le"))
    # dates_fuzz: picture (byte % 8), epoch / 40, century toggle, then the date text.
    for name, pic, epoch, century, text in (
        ("german_four_digits", 1, 48, 0, b"01.03.2020"),
        ("german_two_digits", 2, 48, 0, b"31.12.99"),
        ("american", 0, 48, 1, b"02/29/00"),
        ("iso", 3, 49, 1, b"2024-02-29"),
        ("blank", 1, 48, 0, b"  .  .    "),
        ("dbf_form", 1, 48, 0, b"20240101"),
    ):
        c.put("dates_fuzz", name, bytes([pic, epoch, century]) + text)
    # cp858_fuzz: code page bytes, UTF-8 and Windows-1252 umlauts.
    c.put("cp858_fuzz", "cp858_umlauts", b"Gr\x81\xe1e \x8epfel \x99l \x9abel \xd5 \xf8")
    c.put("cp858_fuzz", "utf8_umlauts", "Grüße Äpfel Öl Übel € ° łódź".encode("utf-8"))
    c.put("cp858_fuzz", "windows_umlauts", b"A01;Fest \xe4\xf6\xfc\xc4\xd6\xdc\xdf;DL0ABC")
    c.put("cp858_fuzz", "sample_announcements", sample_text)


def mem_record(name, type_byte, b16, b17, value):
    header = name.encode().ljust(11, b"\0") + bytes([type_byte]) + b"\0" * 4
    return header + bytes([b16, b17]) + b"\0" * 14 + value


def mem_text(name, text):
    value = text.encode() + b"\0"
    return mem_record(name, 0xC3, len(value) & 0xFF, len(value) >> 8, value)


def settings(c):
    # colour_file_fuzz: farben.mem, records of every type.
    c.put("colour_file_fuzz", "colours",
          mem_text("FARBE_STD", "W+/B,W+/G+,,,B/W") + mem_text("FARBE_BOX", "W+/R,N/W") + b"\x1a")
    c.put("colour_file_fuzz", "every_type",
          mem_text("FARBE_STD", "GR+/N") + mem_record("ZAHL", 0xCE, 10, 2, struct.pack("<d", 1234.5)) +
          mem_record("TAG", 0xC4, 1, 0, struct.pack("<d", 2451545.0)) +
          mem_record("BLANGENGLI", 0xCC, 1, 0, b"\x01") +
          mem_record("ZEIT", 0xD4, 1, 0, struct.pack("<d", 2451545.5)) + b"\x1a")
    c.put("colour_file_fuzz", "empty", b"\x1a")
    # language_ini_fuzz
    for name, data in (("english", b"English\r\n"), ("deutsch", b"Deutsch\r\n"),
                       ("deutsch_no_line_end", b"Deutsch"), ("long_line", b"Deutsch" * 5 + b"\n"),
                       ("nul_inside", b"Deu\0tsch\r\n")):
        c.put("language_ini_fuzz", name, data)
    # colour_fuzz: colour strings.
    for name, text in (("standard", "W+/B,W+/G+,,,B/W"), ("empty", ""), ("bright_back", "N/W*,GR+/B"),
                       ("lower_case", "w+/b,r/g"), ("every_letter", "BG+/RB*,GR/N,W,N/N,RGB")):
        c.put("colour_fuzz", name, text.encode())


def console(c):
    # chooser_fuzz: list length (byte % 64), then keys by index into the target's table: 0 Up,
    # 1 Down, 2 Home, 3 End, 8 Page Up, 9 Page Down, 10..12 letters, 13 Tab, 14 the UTF-8 lead.
    c.put("chooser_fuzz", "thirty_paging", bytes([30, 1, 1, 9, 9, 8, 3, 2, 10, 11, 12, 13, 14, 10]))
    c.put("chooser_fuzz", "one_item", bytes([1, 0, 1, 3, 2, 8, 9]))
    c.put("chooser_fuzz", "empty_list", bytes([0, 1, 9, 10]))
    c.put("chooser_fuzz", "sixty_letters", bytes([63] + [10, 11, 12] * 5 + [9] * 4 + [3, 8]))

    # key_decoder_fuzz: (byte, milliseconds since the previous byte) pairs.
    def timed(data, gap=0):
        return b"".join(bytes([b, gap]) for b in data)

    c.put("key_decoder_fuzz", "arrows_and_paging", timed(b"\x1b[A\x1b[B\x1bOC\x1b[5~\x1b[6~\x1b[H\x1b[F"))
    c.put("key_decoder_fuzz", "lone_esc_then_enter", timed(b"\x1b", 30) + timed(b"\r", 30))
    c.put("key_decoder_fuzz", "esc_esc", timed(b"\x1b\x1b", 1) + timed(b"x", 30))
    c.put("key_decoder_fuzz", "utf8_umlauts", timed("äöüÄÖÜß€ł".encode("utf-8")))
    c.put("key_decoder_fuzz", "mouse_click", timed(b"\x1b[<0;38;14M\x1b[<0;38;14m\x1b[M !!"))
    c.put("key_decoder_fuzz", "function_keys", timed(b"\x1bOP\x1b[15~\x1b[24~\x1b[[A\x1b[Z\x1b[1;5C\t\x7f"))


def journals(c, args, work):
    # journal_fuzz: the journal t.jnl of the small import of testing/journal_import.h, begun, with
    # every group but not committed, committed, and with an undo begun.
    out = os.path.join(work, "journals")
    os.makedirs(out)
    run(args.journal_seeds, out)
    for name in sorted(os.listdir(out)):
        c.put("journal_fuzz", name, read(os.path.join(out, name)))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--doktool", required=True)
    p.add_argument("--writer", required=True)
    p.add_argument("--journal-seeds", required=True)
    p.add_argument("out", nargs="?", default=HERE)
    args = p.parse_args()
    for entry in os.listdir(args.out):
        if os.path.isdir(os.path.join(args.out, entry)) and entry.endswith("_fuzz"):
            shutil.rmtree(os.path.join(args.out, entry))
    c = Corpus(args.out)
    with tempfile.TemporaryDirectory() as work:
        sample_text = tables(c, args, work)
        journals(c, args, work)
    texts(c, sample_text)
    settings(c)
    console(c)


if __name__ == "__main__":
    main()
