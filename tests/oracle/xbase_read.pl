#!/usr/bin/perl
# Reads a table with perl's XBase module and prints one line per record:
#   the deletion flag (0/1), then each field, tab-separated, as U for undef or H<hex bytes>.
# A first line "FIELDS name:type ..." gives the layout.
use strict;
use warnings;
use XBase;

my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;
my @names = $t->field_names;
my @types = $t->field_types;
print "FIELDS ", join(" ", map { "$names[$_]:$types[$_]" } 0 .. $#names), "\n";
for my $i (0 .. $t->last_record) {
  my ($deleted, @values) = $t->get_record($i);
  die $t->errstr unless defined $deleted;
  print join("\t", $deleted ? 1 : 0,
             map { defined $_ ? "H" . unpack("H*", $_) : "U" } @values), "\n";
}
$t->close;
