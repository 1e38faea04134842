#!/usr/bin/perl
# Writes a table with memos through perl's XBase module, for our driver to read:
# character (one wider than 255), numeric with decimals, date, logical and memo fields; memos of
# one and of several blocks, code page 858 bytes, a deleted record and blank values.
use strict;
use warnings;
use XBase;

my $name = $ARGV[0];
unlink $name, ($name =~ s/\.dbf$/.dbt/r);
my $t = XBase->create(
  name => $name,
  field_names => ["NAME", "AMOUNT", "COUNT", "DAY", "OK", "NOTE", "WIDE"],
  field_types => ["C", "N", "N", "D", "L", "M", "C"],
  field_lengths => [12, 9, 4, 8, 1, 10, 300],
  field_decimals => [0, 2, 0, 0, 0, 0, 0]) or die XBase->errstr;
my @rows = (
  ["Aalen", 12.5, 7, "20200301", 1, "first line\rsecond line", "w" x 300],
  ["M\x81nchen", -3.25, -12, "19991231", 0, "x" x 511, "short"],
  ["deleted", 1, 1, "20000229", 1, "y" x 512, ""],
  ["", undef, undef, undef, 0, "", ""],
  ["G\x94ttingen", 1234.56, 9999, "20240101", 1, ("line\r" x 300) . "end", "\xE1" x 10],
);
for my $i (0 .. $#rows) {
  $t->set_record($i, @{$rows[$i]}) or die $t->errstr;
}
$t->delete_record(2) or die $t->errstr;
$t->close;
