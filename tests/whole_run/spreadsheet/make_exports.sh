#!/bin/bash
# Makes the spreadsheet fixtures of this folder: writes ankuendigungen.fods (a flat ODS
# with one sheet per date format, the same announcements on each) and has LibreOffice
# Calc export it as CSV in the forms a user's announcements text may come in:
#   de-utf8.csv             UTF-8, ";", text quoted only where needed, dates DD.MM.YYYY
#   de-utf8-quoteall.csv    the same, every text cell quoted
#   de-cp1252-quoteall.csv  Windows-1252, every text cell quoted
#   de-cp1252.csv           Windows-1252, text quoted only where needed
#   de-utf16.csv            UTF-16 ("Unicode"), text quoted only where needed
#   iso-utf8.csv            UTF-8, dates YYYY-MM-DD
#   isotime-utf8.csv        UTF-8, dates YYYY-MM-DD 00:00:00
#   us-utf8.csv             UTF-8, dates M/D/YYYY (cells in an en-US date format)
# Needs LibreOffice Calc without GUI: apt-get install libreoffice-calc-nogui.
# The tests only read the files made here; they never run LibreOffice. Re-running
# makes the same files (it uses a throw-away LibreOffice profile).
#
# CSV filter options, comma-separated tokens:
#   1 field separator (59 = ";")   2 text delimiter (34 = '"')
#   3 character set (76 = UTF-8, 1 = Windows-1252, 65535 = UTF-16 "Unicode")
#   4 first line (import only)     5 column formats (import only)   6 language (0)
#   7 quote all text cells         8 number detection (import only)
#   9 save cell contents as shown  10 save formulas   11 trim spaces (import only)
#   12 sheet to export (1 = first)
set -euo pipefail
cd "$(dirname "$0")"

src=ankuendigungen.fods

# One cell of text, of a date (ISO value, shown in the sheet's date style) or empty.
t() { printf '     <table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>\n' "$1"; }
d() { printf '     <table:table-cell table:style-name="%s" office:value-type="date" office:date-value="%s"><text:p>%s</text:p></table:table-cell>\n' "$ds" "$1" "$1"; }
e() { printf '     <table:table-cell/>\n'; }
row() { printf '    <table:table-row>\n'; "$@"; printf '    </table:table-row>\n'; }

# A row: DOK; occasion; call sign; first day; last day; second DOK ("" = empty cell).
ann() {
  t "$1"; t "$2"; t "$3"; d "$4"; d "$5"
  if [ -n "$6" ]; then t "$6"; else e; fi
}

# The sheet named $1, its date cells in cell style $2.
sheet() {
  local ds=$2
  printf '   <table:table table:name="%s">\n' "$1"
  printf '    <table:table-column table:number-columns-repeated="6"/>\n'
  row eval 't DOK; t Anlass; t Rufzeichen; t von; t bis; t "Zweiter DOK"'
  row ann A01 'Jubiläum 75 Jahre' DL0ABC/P 2025-03-01 2025-12-31 A01
  row ann 75OVM '75 Jahre OV München; Feier' DK0OVM 2025-06-07 2025-06-30 C12
  row ann ZT25 'Hénin € Tag – Nacht' DL0ZT 2025-01-01 2025-01-31 ''
  row ann TDOT '„Tag der offenen Tür“' DF0TDT 2025-05-01 2025-05-02 B05
  row ann QUO 'Der &quot;Funktag&quot; 2025' DL0QUO 2025-10-10 2025-10-12 F01
  row printf '     <table:table-cell table:number-columns-repeated="6"/>\n'
  row ann SÜD 'Grüße aus Köln, Straße' DB0SUD 2025-08-15 2025-09-15 K01
  row ann 01A 'Null vorn' DL0NUL 2025-02-02 2025-02-03 02B
  printf '   </table:table>\n'
}

{
cat <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:styles>
  <style:default-style style:family="table-cell">
   <style:text-properties fo:language="de" fo:country="DE"/>
  </style:default-style>
 </office:styles>
 <office:automatic-styles>
  <number:date-style style:name="N_DE" number:language="de" number:country="DE">
   <number:day number:style="long"/><number:text>.</number:text>
   <number:month number:style="long"/><number:text>.</number:text>
   <number:year number:style="long"/>
  </number:date-style>
  <number:date-style style:name="N_ISO">
   <number:year number:style="long"/><number:text>-</number:text>
   <number:month number:style="long"/><number:text>-</number:text>
   <number:day number:style="long"/>
  </number:date-style>
  <number:date-style style:name="N_ISOTIME">
   <number:year number:style="long"/><number:text>-</number:text>
   <number:month number:style="long"/><number:text>-</number:text>
   <number:day number:style="long"/><number:text> </number:text>
   <number:hours number:style="long"/><number:text>:</number:text>
   <number:minutes number:style="long"/><number:text>:</number:text>
   <number:seconds number:style="long"/>
  </number:date-style>
  <number:date-style style:name="N_US" number:language="en" number:country="US">
   <number:month/><number:text>/</number:text>
   <number:day/><number:text>/</number:text>
   <number:year number:style="long"/>
  </number:date-style>
  <style:style style:name="de" style:family="table-cell" style:data-style-name="N_DE"/>
  <style:style style:name="iso" style:family="table-cell" style:data-style-name="N_ISO"/>
  <style:style style:name="isotime" style:family="table-cell" style:data-style-name="N_ISOTIME"/>
  <style:style style:name="us" style:family="table-cell" style:data-style-name="N_US"/>
 </office:automatic-styles>
 <office:body>
  <office:spreadsheet>
XML
sheet DE de
sheet ISO iso
sheet ISO_Zeit isotime
sheet US us
cat <<'XML'
  </office:spreadsheet>
 </office:body>
</office:document>
XML
} > "$src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# export NAME OPTIONS: one CSV of the sheet that OPTIONS' token 12 names.
export_csv() {
  rm -rf "$work/out"
  soffice -env:UserInstallation="file://$work/profile" --headless --norestore \
    --convert-to "csv:Text - txt - csv (StarCalc):$2" --outdir "$work/out" "$src" >/dev/null
  mv "$work"/out/*.csv "$1"
}

export_csv de-utf8.csv            59,34,76,1,,0,false,false,true,false,false,1
export_csv de-utf8-quoteall.csv   59,34,76,1,,0,true,false,true,false,false,1
export_csv de-cp1252-quoteall.csv 59,34,1,1,,0,true,false,true,false,false,1
export_csv de-cp1252.csv          59,34,1,1,,0,false,false,true,false,false,1
export_csv de-utf16.csv           59,34,65535,1,,0,false,false,true,false,false,1
export_csv iso-utf8.csv           59,34,76,1,,0,false,false,true,false,false,2
export_csv isotime-utf8.csv       59,34,76,1,,0,false,false,true,false,false,3
export_csv us-utf8.csv            59,34,76,1,,0,false,false,true,false,false,4

# UTF-16 must start with the little-endian byte-order mark.
[ "$(head -c2 de-utf16.csv | od -An -tx1 | tr -d ' ')" = fffe ]
