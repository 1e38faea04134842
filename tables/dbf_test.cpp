/*
 * Drives DbfTable through create, append, put, close and reopen, then checks what other programs
 * would see: the bytes of the file, compared literally or by offset. A second thread checks what
 * the caller sees, the faults raised and, in some tests, how many reads and writes reached the
 * file system. File system, fault log and date belong to the fixture and last for a whole test, so
 * loops over cases clear the faults between passes. A table holds a changed record back until it
 * is left or closed, which is why tests close or move before they look at the file.
 */
#include "tables/dbf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "tables/dates.h"
#include "testing/dbf_test_util.h"

namespace dok {
namespace {

using namespace std::string_literals;
using testing::codes;

// Builds a field list in the form create expects. A refused field fails the test but still goes
// into the list, as EXPECT does not leave the function.
FieldList fields_of(std::initializer_list<FieldDesc> list) {
  FieldList out;
  // Taken by value because the elements of an initializer_list are const and normalise_field
  // changes its argument.
  for (FieldDesc f : list) {
    EXPECT_TRUE(dbf::normalise_field(&f)) << f.name;
    out.push_back(f);
  }
  return out;
}

// The width stays whole here even above 255; it is split over two bytes only in the descriptor,
// 256 becoming 00 01.
FieldDesc C(const char* n, uint32_t w) {
  return {n, 'C', w, 0, 0};
}
FieldDesc N(const char* n, uint32_t w, uint32_t d = 0) {
  return {n, 'N', w, d, 0};
}
// Width 0 is a placeholder: normalise_field turns it into 8, and the 0 of an L field into 1. These
// descriptions must therefore pass through fields_of before they reach create.
FieldDesc D(const char* n) {
  return {n, 'D', 0, 0, 0};
}
FieldDesc L(const char* n) {
  return {n, 'L', 0, 0, 0};
}

class DbfTest : public testing::TableTest {
 protected:
  // Uses EXPECT because ASSERT needs a function returning void. After a failed create the caller
  // gets the null pointer and would dereference it.
  std::unique_ptr<DbfTable> make(const std::string& name, const FieldList& f) {
    auto t = DbfTable::create(env_, name, f);
    EXPECT_NE(t, nullptr);
    return t;
  }
  // "t.dbf" with one field V C 4 holding "r001", "r002", ...
  void make_records(int n) {
    // Each record takes 5 bytes, the deletion flag and four characters; the size and offset sums
    // in the tests below rest on that.
    auto t = make("t", fields_of({C("V", 4)}));
    for (int i = 1; i <= n; ++i) {
      // An ASSERT in a helper leaves only the helper; the calling test runs on with whatever was
      // written.
      ASSERT_TRUE(t->append_blank());
      char buf[16];
      // Three digits fill the four-character field exactly up to 999, so values read back carry no
      // padding.
      std::snprintf(buf, sizeof buf, "r%03d", i);
      t->put(0, Value::text(buf));
    }
    ASSERT_TRUE(t->close());
  }
  // Field 0 of each record in file order, padding included. The table is opened for writing, so a
  // file that does not add up is refused, and the marker string then shows up in the caller's
  // comparison instead of a crash.
  std::vector<std::string> values(const std::string& name) {
    std::vector<std::string> out;
    auto t = DbfTable::open(env_, name);
    if (!t) return {"<no open>"};
    for (t->go_top(); !t->eof(); t->skip()) out.push_back(t->get(0).as_text());
    return out;
  }
};

TEST_F(DbfTest, CreatedTempsatzIsTheSixtySevenBytesOfTheLayout) {
  auto t = make("tempsatz", fields_of({C("SATZ_INHAL", 256)}));
  // An empty table stands at its end position, whose number is the record count plus one, here 0 +
  // 1.
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 1u);
  ASSERT_TRUE(t->close());
  // The s suffix keeps the zero bytes; a plain literal would end at the first one. The date bytes
  // 79 08 07 are 2021 - 1900 = 121, August, the 7th; 42 00 is 32 + 32 + 2 = 66 and 01 01 is 1 +
  // 256 = 257.
  std::string expected = "\x03\x79\x08\x07"s + std::string(4, '\0') + "\x42\x00\x01\x01"s +
                         std::string(20, '\0') + "SATZ_INHAL\0C"s + std::string(4, '\0') +
                         "\x00\x01"s + std::string(14, '\0') + "\x0D\x00\x1A"s;
  // Checks the literal itself first: 32 + 32 + 3 bytes. A zero byte lost in the concatenation
  // shows here and not as a puzzling difference in the file.
  ASSERT_EQ(expected.size(), 67u);
  EXPECT_EQ(bytes("tempsatz.dbf"), expected);
}

TEST_F(DbfTest, HeaderAndRecordLengthsAndOffsets) {
  // tempdok has six fields: 32 + 6 * 32 + 2 = 226, and 1 + 20 + 100 + 15 + 8 + 8 + 10 = 162.
  // strukt has four: 32 + 4 * 32 + 2 = 162, and 1 + 10 + 1 + 3 + 3 = 18. That 162 appears as a
  // record length and as a header length is chance.
  struct Case {
    const char* name;
    FieldList fields;
    uint32_t header_length, record_length;
    std::vector<uint32_t> offsets;
  } cases[] = {
      {"tempdok",
       fields_of({C("IMP_DOK", 20), C("IMP_ANLASS", 100), C("IMP_CALLS", 15), D("IMP_F_DATE"),
                  D("IMP_T_DATE"), C("IMP_B_DOK", 10)}),
       226,
       162,
       {1, 21, 121, 136, 144, 152}},
      {"strukt",
       fields_of({C("FIELD_NAME", 10), C("FIELD_TYPE", 1), N("FIELD_LEN", 3), N("FIELD_DEC", 3)}),
       162,
       18,
       {1, 11, 12, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(make(c.name, c.fields)->close());
    std::string b = bytes(std::string(c.name) + ".dbf");
    EXPECT_EQ(get_le16(&b[8]), c.header_length);
    EXPECT_EQ(get_le16(&b[10]), c.record_length);
    // With no records the file is the header area and the end mark, one byte.
    EXPECT_EQ(b.size(), c.header_length + 1);
    // Offsets are checked on a reopened table because the descriptors do not store them: opening
    // has to sum the widths again, starting at 1 behind the deletion flag.
    auto t = DbfTable::open(env_, c.name);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->fields().size(), c.offsets.size());
    for (size_t i = 0; i < c.offsets.size(); ++i) EXPECT_EQ(t->fields()[i].offset, c.offsets[i]);
  }
}

TEST_F(DbfTest, ValuesRoundTripWithTheirStoredBytes) {
  auto t = make("v", fields_of({C("NAME", 5), N("N3", 3), N("AMOUNT", 8, 2), D("DAY"), L("OK")}));
  ASSERT_TRUE(t->append_blank());
  // The literal is broken after \xE1 because a hex escape takes every hex digit that follows, and
  // the next letter is an e. The text is longer than the field and is cut to five bytes.
  t->put(0, Value::text("Gr\x81\xE1"
                        "e und mehr"));
  t->put(1, Value::number(0));
  t->put(2, Value::number(-12.5));
  t->put(3, Value::date(day_number(2020, 3, 1)));
  t->put(4, Value::logical(true));
  ASSERT_TRUE(t->append_blank());  // left blank
  ASSERT_TRUE(t->close());
  std::string b = bytes("v.dbf");
  // Records start at the stored header length, here 32 + 5 * 32 + 2 = 194. Each is 1 + 5 + 3 + 8 +
  // 8 + 1 = 26 bytes, so the second begins at hl + 26.
  uint32_t hl = get_le16(&b[8]);
  EXPECT_EQ(b.substr(hl, 26),
            " Gr\x81\xE1"
            "e  0  -12.5020200301T");
  EXPECT_EQ(b.substr(hl + 26, 26), std::string(26, ' '));
  EXPECT_EQ(b.back(), '\x1A');

  t = DbfTable::open(env_, "v");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->get(0), Value::text("Gr\x81\xE1"
                                   "e"));
  EXPECT_EQ(t->get(1), Value::number(0));
  EXPECT_EQ(t->get(2), Value::number(-12.5));
  EXPECT_EQ(t->get(3), Value::date(day_number(2020, 3, 1)));
  EXPECT_EQ(t->get(4), Value::logical(true));
  t->skip();  // the blank record: blanks, 0, empty date, false, not deleted
  EXPECT_EQ(t->get(0), Value::text("     "));
  EXPECT_EQ(t->get(1), Value::number(0));
  EXPECT_EQ(t->get(3), Value::date(0));
  EXPECT_EQ(t->get(4), Value::logical(false));
  EXPECT_FALSE(t->deleted());
  // Neither cutting the long text nor reading blank number, date and logical fields counts as a
  // fault.
  EXPECT_TRUE(faults_.faults.empty());
}

TEST_F(DbfTest, NumberEncodingsAndOverflow) {
  // Halves round away from zero: 2.5 gives 3 and 0.125 gives 0.13, where printf's usual rounding
  // to even would give 2 and 0.12. A value that rounds to zero loses its sign, so -0.4 fits a
  // width of 1. Whether a number fits is decided after rounding, and the minus sign takes a place:
  // -99 fits three characters, -100 does not.
  struct Case {
    uint32_t width, decimals;
    double value;
    std::string stored;
    bool overflow;
  } cases[] = {
      {3, 0, 256, "256", false},        {3, 0, 0, "  0", false},
      {3, 0, 1000, "***", true},        {3, 0, -5, " -5", false},
      {3, 0, -99, "-99", false},        {3, 0, -100, "***", true},
      {6, 2, 3.14159, "  3.14", false}, {6, 2, -0.001, "  0.00", false},
      {4, 1, 99.99, "****", true},  // rounds to 100.0, five characters
      {3, 0, 2.5, "  3", false},        {3, 0, -2.5, " -3", false},
      {5, 2, 0.125, " 0.13", false},    {5, 2, -0.05, "-0.05", false},
      {1, 0, -0.4, "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value));
    faults_.faults.clear();
    auto t = make("n", fields_of({N("X", c.width, c.decimals)}));
    EXPECT_TRUE(t->append_blank());
    t->put(0, Value::number(c.value));
    // Looks at the cell in the record while the table is still open: put has already encoded the
    // value and raised the fault, without waiting for the write.
    EXPECT_EQ(std::string(t->raw(0)), c.stored);
    EXPECT_EQ(codes(faults_.faults),
              c.overflow ? std::vector<std::string>{"34/1021"} : std::vector<std::string>{});
  }
}

TEST_F(DbfTest, ReadingAcceptsWhatOtherWritersStore) {
  // Field bytes patched into a record as another program might have left them.
  struct Case {
    const char* bytes;
    int field;
    Value expected;
  } cases[] = {
      {"    ", 0, Value::number(0)},   {" 1.5", 0, Value::number(1.5)},
      {"  -7", 0, Value::number(-7)},  {"20200229", 1, Value::date(day_number(2020, 2, 29))},
      {"20210229", 1, Value::date(0)}, {"2021AB01", 1, Value::date(0)},
      {"        ", 1, Value::date(0)}, {"y", 2, Value::logical(true)},
      {"t", 2, Value::logical(true)},  {"N", 2, Value::logical(false)},
      {"?", 2, Value::logical(false)},
  };
  auto t = make("r", fields_of({N("N", 4, 1), D("D"), L("L")}));
  EXPECT_TRUE(t->append_blank());
  EXPECT_TRUE(t->close());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Patches pile up in the same file from case to case. That does no harm, as each case fills
    // the whole width of its field and reads that field alone.
    std::string b = bytes("r.dbf");
    // Behind the flag at 0 come the number, 4 wide, at 1, the date, 8 wide, at 5 and the logical
    // at 13.
    uint32_t offsets[] = {1, 5, 13};
    uint32_t hl = get_le16(&b[8]);
    b.replace(hl + offsets[c.field], std::strlen(c.bytes), c.bytes);
    write_file("r.dbf", b);
    auto r = DbfTable::open(env_, "r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->get(static_cast<size_t>(c.field)), c.expected);
  }
}

// A value of the wrong kind is not converted, not even the text "1" for a number field. Unlike a
// number that is too wide, which leaves asterisks, it leaves the cell as it was, so the record
// stays 16 blanks.
TEST_F(DbfTest, WrongKindIsRefusedAndTheFieldKept) {
  auto t = make("k", fields_of({C("C", 3), N("N", 3), D("D"), L("L")}));
  EXPECT_TRUE(t->append_blank());
  t->put(0, Value::number(1));
  t->put(1, Value::text("1"));
  t->put(2, Value::text("20200101"));
  t->put(3, Value::number(1));
  EXPECT_EQ(codes(faults_.faults),
            (std::vector<std::string>{"33/1020", "33/1020", "33/1020", "33/1020"}));
  EXPECT_EQ(std::string(t->record()), std::string(1 + 3 + 3 + 8 + 1, ' '));
}

TEST_F(DbfTest, CharacterValuesAreCutOrPaddedToTheWidth) {
  auto t = make("tempsatz", fields_of({C("SATZ_INHAL", 256)}));
  EXPECT_TRUE(t->append_blank());
  t->put(0, Value::text(std::string(300, 'x')));
  EXPECT_EQ(t->get(0).as_text(), std::string(256, 'x'));
  // The shorter value replaces the whole field: the 253 bytes behind it become blanks and keep
  // nothing of the x's.
  t->put(0, Value::text("abc"));
  EXPECT_EQ(t->get(0).as_text(), "abc" + std::string(253, ' '));
}

TEST_F(DbfTest, EndPositionAndSkipping) {
  make_records(3);
  auto t = DbfTable::open(env_, "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->recno(), 1u);
  // Moving back from the first record stays there and sets bof; it does not go to a record 0.
  t->skip(-1);
  EXPECT_EQ(t->recno(), 1u);
  EXPECT_TRUE(t->bof());
  t->go_bottom();
  EXPECT_EQ(t->get(0).as_text(), "r003");
  t->skip();
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 4u);
  // The end position has no record behind it, yet a field reads as blanks of its full width.
  EXPECT_EQ(t->get(0).as_text(), "    ");
  t->put(0, Value::text("lost"));  // does nothing at the end position
  // Counts from the end position: 4 - 2 is record 2.
  t->skip(-2);
  EXPECT_EQ(t->get(0).as_text(), "r002");
  // Record 0 and numbers past the last record both lead to the end position, record count plus
  // one.
  t->go_to(0);
  EXPECT_TRUE(t->eof());
  t->go_to(9);
  EXPECT_EQ(t->recno(), 4u);
  EXPECT_TRUE(t->close());
  // Reading the file again proves that the put at the end position added no record.
  EXPECT_EQ(values("t"), (std::vector<std::string>{"r001", "r002", "r003"}));
}

TEST_F(DbfTest, RecordCountComesFromTheFileSize) {
  make_records(12);
  std::string full = bytes("t.dbf");
  uint32_t hl = get_le16(&full[8]);
  std::string lying = full;
  put_le32(&lying[4], 10);  // the header says 10
  // The count is the room behind the header divided by the record length, rounded down. Twelve
  // records and the end mark give 61 / 5 = 12, without the mark 60 / 5 = 12, with two stray bytes
  // 62 / 5 = 12. A file shorter than its header length must give 0, not an unsigned difference
  // that wraps round.
  struct Case {
    const char* name;
    std::string file;
    uint32_t count;
  } cases[] = {
      {"header says 10", lying, 12},
      {"no end-of-file mark", full.substr(0, full.size() - 1), 12},
      {"half a record more", full.substr(0, full.size() - 1) + "r0", 12},
      {"header only", full.substr(0, hl), 0},
      {"header length past the file", full.substr(0, hl - 1), 0},
  };
  // Read as a reader does; opened for writing, the last two are damage (DbfDamageTest).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("c.dbf", c.file);
    auto t = DbfTable::open(env_, "c", DbfTable::OpenOptions{true});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->record_count(), c.count);
  }
  // An append to the table whose header said 10 makes the header say 13.
  write_file("c.dbf", lying);
  auto t = DbfTable::open(env_, "c");
  EXPECT_TRUE(t->append_blank());
  EXPECT_TRUE(t->close());
  std::string after = bytes("c.dbf");
  // 13 is the 12 records found by size plus the new one. Counting on from the header would give 11
  // and hide two records from programs that trust it.
  EXPECT_EQ(get_le32(&after[4]), 13u);
  EXPECT_EQ(after.size(), hl + 13 * 5 + 1u);
  EXPECT_TRUE(faults_.faults.empty());
}

TEST_F(DbfTest, ChangingExistingRecordsLeavesTheHeaderAlone) {
  make_records(3);
  // Moves the day on after the file was made, so that a header stamped by mistake would differ in
  // its date bytes.
  today_ = {2024, 1, 2};
  std::string before = bytes("t.dbf");
  auto t = DbfTable::open(env_, "t");
  t->go_to(2);
  t->put(0, Value::text("zz"));
  t->del();
  t->go_to(3);
  t->del();
  // Takes back the deletion mark before the record is left, so record 3 ends up with its old
  // bytes.
  t->recall();
  EXPECT_TRUE(t->close());
  std::string after = bytes("t.dbf");
  EXPECT_EQ(after.substr(0, 32), before.substr(0, 32));
  ASSERT_EQ(after.size(), before.size());
  uint32_t hl = get_le16(&before[8]);
  EXPECT_EQ(after.substr(hl, 15), " r001*zz   r003");
}

TEST_F(DbfTest, RecordsAreReadLazilyAndWrittenOnceWhenLeft) {
  make_records(3);
  auto t = DbfTable::open(env_, "t");
  // Reset after opening, so that reading header and descriptors does not count.
  fs_->reset_counters();
  t->go_to(2);
  t->go_to(3);
  EXPECT_EQ(fs_->reads(), 0);
  t->put(0, Value::text("a"));
  t->put(0, Value::text("b"));
  t->del();
  // The one read comes from the first put: changing one field needs the rest of the record's
  // bytes. The second put and del work on the record already held.
  EXPECT_EQ(fs_->reads(), 1);
  EXPECT_EQ(fs_->writes(), 0);
  t->go_top();
  // Two puts and a deletion reach the file as one write, made when the record is left.
  EXPECT_EQ(fs_->writes(), 1);
  EXPECT_TRUE(t->append_blank());
  EXPECT_TRUE(t->append_blank());
  // The first appended record, written when left, then the header that announces it.
  EXPECT_EQ(fs_->writes(), 3);
  // Records read ahead together show what was written since.
  std::vector<std::string> seen;
  for (t->go_top(); !t->eof(); t->skip()) seen.push_back(std::string(t->record()));
  EXPECT_EQ(seen, (std::vector<std::string>{" r001", " r002", "*b   ", "     ", "     "}));
  t->go_to(1);  // all five are in the read-ahead block now
  t->put(0, Value::text("c"));
  t->go_to(2);
  std::string image;
  // The write of record 1 must reach the read-ahead block too; a stale block would still answer "
  // r001" here.
  ASSERT_TRUE(t->read_record(1, &image));
  EXPECT_EQ(image, " c   ");
  t->go_to(1);
  EXPECT_EQ(t->get(0).as_text(), "c   ");
}

TEST_F(DbfTest, OpeningAddsTheExtensionAndNamesTheAlias) {
  make_records(1);
  auto t = DbfTable::open(env_, "t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->file_name(), "t.dbf");
  // Field names are found whatever their case, since tables store them in upper case; -1 means no
  // such field.
  EXPECT_EQ(t->field_index("v"), 0);
  EXPECT_EQ(t->field_index("W"), -1);
}

TEST_F(DbfTest, DamagedFilesRaiseTheirFaults) {
  make_records(2);
  std::string good = bytes("t.dbf");
  // Overwrites bytes in place and keeps the file length, so a case differs from the good file only
  // in the patched spot.
  auto patched = [&](size_t at, std::string with) {
    std::string b = good;
    b.replace(at, with.size(), with);
    return b;
  };
  // Twenty bytes are too few for the header and count as a failed read; forty hold the header but
  // only part of a descriptor and count as damage. At 32 + 16 stands the width, low byte first: FE
  // FF is 65534, with the flag byte a record of 65535, the largest allowed; FF FF is one too many.
  struct Case {
    const char* name;
    std::string file;
    const char* fault;
  } cases[] = {
      {"version 0x04", patched(0, "\x04"), "32/1012"},
      {"truncated header", good.substr(0, 20), "23/1010"},
      {"empty file", "", "23/1010"},
      {"unknown type letter", patched(32 + 11, "X"), "32/1012"},
      {"descriptors cut off", good.substr(0, 40), "32/1012"},
      {"header length past the file", patched(8, "\xFF\x7F"), ""},  // opens with 0 records
      {"record longer than 65535", patched(32 + 16, "\xFF\xFF"), "32/1012"},
      {"record of 65535", patched(32 + 16, "\xFE\xFF"), ""},
  };
  // What a reader accepts; opened for writing, the two that open here are damage too
  // (DbfDamageTest).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    faults_.faults.clear();
    write_file("bad.dbf", c.file);
    auto t = DbfTable::open(env_, "bad", DbfTable::OpenOptions{true});
    // An empty fault text marks a case that must open.
    if (*c.fault) {
      EXPECT_EQ(t, nullptr);
      ASSERT_EQ(faults_.faults.size(), 1u);
      EXPECT_EQ(codes(faults_.faults)[0], c.fault);
      EXPECT_EQ(faults_.faults[0].subsystem, "DBFNTX");
      EXPECT_EQ(faults_.faults[0].file_name, "bad.dbf");
      // Trying again would meet the same bytes, so damage offers no retry, unlike a refused open.
      EXPECT_FALSE(faults_.faults[0].can_retry);
    } else {
      EXPECT_NE(t, nullptr);
      EXPECT_TRUE(faults_.faults.empty());
    }
    EXPECT_EQ(bytes("bad.dbf"), c.file) << "a failed open leaves the file untouched";
  }
}

TEST_F(DbfTest, RefusedOpenAndCreateOfferRetry) {
  make_records(1);
  fs_->refuse_open("t.dbf", 1, os::kSharingViolation);
  // One refusal and one scripted retry: open tries again inside the same call and returns the
  // table, leaving a single fault in the log.
  faults_.script = {FaultAnswer::kRetry};
  auto t = DbfTable::open(env_, "t");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(faults_.faults.size(), 1u);
  const Fault& f = faults_.faults[0];
  EXPECT_EQ(f.gen_code, 21);
  EXPECT_EQ(f.sub_code, 1001);
  // 32 is the Windows code for a sharing violation; the missing file below gives 2, file not
  // found.
  EXPECT_EQ(f.os_code, 32);
  EXPECT_EQ(f.file_name, "t.dbf");
  EXPECT_TRUE(f.can_retry);
  EXPECT_TRUE(f.can_default);
  t.reset();

  faults_.faults.clear();
  // With the scripted answer used up, the fault is not retried and open returns null.
  EXPECT_EQ(DbfTable::open(env_, "missing"), nullptr);
  ASSERT_EQ(faults_.faults.size(), 1u);
  EXPECT_EQ(faults_.faults[0].os_code, 2);
  EXPECT_EQ(faults_.faults[0].file_name, "missing.dbf");

  faults_.faults.clear();
  fs_->refuse_open("n.dbf", 0, os::kSharingViolation);
  EXPECT_EQ(DbfTable::create(env_, "n", fields_of({C("A", 1)})), nullptr);
  // A refused create has codes of its own, apart from the 21 and 1001 of a refused open.
  EXPECT_EQ(codes(faults_.faults), std::vector<std::string>{"20/1004"});
  EXPECT_TRUE(faults_.faults[0].can_retry);
}

TEST_F(DbfTest, ReadOnlyTablesRefuseWrites) {
  make_records(1);
  std::string before = bytes("t.dbf");
  auto t = DbfTable::open(env_, "t", {.read_only = true});
  ASSERT_NE(t, nullptr);
  t->put(0, Value::text("x"));
  t->del();
  EXPECT_FALSE(t->append_blank());
  EXPECT_TRUE(t->close());
  // One fault each for put, del and append_blank; close has nothing to write and raises none.
  EXPECT_EQ(codes(faults_.faults), (std::vector<std::string>{"39/1025", "39/1025", "39/1025"}));
  EXPECT_EQ(bytes("t.dbf"), before);
}

TEST_F(DbfTest, TooWideTablesAreNotCreated) {
  // The field alone is within the limit, but the deletion flag makes the record 65536 bytes.
  // Create refuses before it makes the file.
  FieldList f = fields_of({C("A", 65535)});
  EXPECT_EQ(DbfTable::create(env_, "w", f), nullptr);
  EXPECT_EQ(codes(faults_.faults), std::vector<std::string>{"34/1021"});
  EXPECT_FALSE(file_exists("w.dbf"));
}

// A failed write in the middle of appends: the fault is raised, the record whose write failed
// is taken back, and the file, once closed, opens again with the records that were written.
TEST_F(DbfTest, WriteFailuresDuringAppendsKeepTheRecordsWrittenSoFar) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    // Set only after the table exists, so the limits count appends alone. Two writes per append
    // make x6 the 11th write. For the full disk an append costs 3 bytes of record, 1 end mark and
    // 32 of header, 36 in all, so five take 180 bytes.
    std::function<void(FaultInjectingFileSystem&)> inject;
    Names kept;
  } cases[] = {
      {"short write",
       // Each append writes the record, then the header: write 11 is the record x6.
       [](FaultInjectingFileSystem& fs) { fs.short_write(11); },
       {"x1", "x2", "x3", "x4", "x5", "x7", "x8"}},
      {"disk full",
       // Five records with their end marks and headers, and one byte of the sixth.
       [](FaultInjectingFileSystem& fs) { fs.disk_full_after(5 * (3 + 1 + 32) + 1); },
       {"x1", "x2", "x3", "x4", "x5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    faults_.faults.clear();
    auto t = make("a", fields_of({C("V", 2)}));
    fs_->clear_faults();
    c.inject(*fs_);
    for (int i = 1; i <= 8; ++i) {
      // Succeeds even when writing the previous record fails: the loss is reported as a fault and
      // the table goes on. x7 then takes the place of x6, which is why later records survive a
      // single short write.
      EXPECT_TRUE(t->append_blank());
      t->put(0, Value::text("x" + std::to_string(i)));
    }
    (void)t->close();  // may fail too: the faults below say what was lost
    fs_->clear_faults();
    ASSERT_FALSE(faults_.faults.empty());
    EXPECT_EQ(codes(faults_.faults)[0], "24/1011");
    EXPECT_EQ(faults_.faults[0].os_code, os::kDiskFull);
    faults_.faults.clear();
    EXPECT_EQ(values("a"), c.kept);
    EXPECT_TRUE(faults_.faults.empty());
    std::string b = bytes("a.dbf");
    // Header area 66 bytes plus 3 per record. After the short write a later append sets the end
    // mark again: 66 + 21 + 1 = 88. The full disk leaves no room for it: 66 + 15 = 81, and the
    // file must open without one.
    EXPECT_EQ(b.size(), 32 + 32 + 2 + 3 * c.kept.size() + (c.name[0] == 's' ? 1 : 0));
  }
}

// A staging table of ours gathers its appends into large writes and announces them in the
// header when it is closed; what it leaves is byte for byte what a table written record by
// record leaves, and records not yet written read back all the same.
TEST_F(DbfTest, ScratchTablesGatherAppendsIntoLargeWrites) {
  const FieldList fields = fields_of({C("V", 100)});
  const auto fill = [](DbfTable& t, int from, int to) {
    for (int i = from; i <= to; ++i) {
      ASSERT_TRUE(t.append_blank());
      t.put(0, Value::text("x" + std::to_string(i)));
    }
  };
  auto plain = make("plain", fields);
  fill(*plain, 1, 2000);
  ASSERT_TRUE(plain->close());

  fs_->reset_counters();
  auto scratch = DbfTable::create(env_, "scratch", fields, {.scratch = true});
  ASSERT_NE(scratch, nullptr);
  fill(*scratch, 1, 1000);
  // The first gathered write ends at record 649, so record 999 still sits in memory and has to be
  // read from there.
  scratch->go_to(999);  // not in the file yet
  EXPECT_EQ(scratch->get(0).as_text().substr(0, 4), "x999");
  fill(*scratch, 1001, 2000);
  ASSERT_TRUE(scratch->close());
  EXPECT_LT(fs_->writes(), 12) << "2000 records of 101 bytes in 64 KiB writes";
  EXPECT_EQ(bytes("scratch.dbf"), bytes("plain.dbf"));
  EXPECT_TRUE(faults_.faults.empty());

  // A gathered write that fails takes back the records it held; the table closes with the
  // ones written before (and after) it, its header announcing exactly those.
  auto failing = DbfTable::create(env_, "failing", fields, {.scratch = true});
  ASSERT_NE(failing, nullptr);
  fs_->reset_counters();
  fs_->short_write(2);  // the second 64 KiB write: records 650 to 1298
  fill(*failing, 1, 1400);
  (void)failing->close();
  fs_->clear_faults();
  // One failed write raises one fault, although it loses 649 records.
  ASSERT_EQ(codes(faults_.faults), std::vector<std::string>{"24/1011"});
  faults_.faults.clear();
  {
    auto back = DbfTable::open(env_, "failing");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->interrupted_append());
    EXPECT_EQ(back->header_count(), back->record_count());
  }
  std::vector<std::string> kept = values("failing");
  // A write goes out once 64 KiB are reached: 649 * 101 = 65549 bytes. The first 649 records stay,
  // 650 to 1298 are lost, and the remaining 1400 - 1298 = 102 move up directly behind record 649.
  ASSERT_EQ(kept.size(), 649u + 102u);
  EXPECT_EQ(kept[648].substr(0, 4), "x649");
  EXPECT_EQ(kept[649].substr(0, 5), "x1299");
}

// Records the calls a controlling order receives.
class FakeOrder : public RecordOrder {
 public:
  std::string key_expression() const override { return "V"; }
  size_t key_length() const override { return 4; }
  // Skips the deletion flag, so marking a record deleted does not change its key.
  std::string key_of(std::string_view record) const override {
    return std::string(record.substr(1, 4));
  }
  uint32_t first() override { return order.empty() ? 0 : order[0]; }
  // Returns 0 for the last record and for one not in the list; the table takes 0 as the end.
  // Comparing i + 1 with the size keeps an empty list from wrapping below zero.
  uint32_t next(uint32_t recno, std::string_view) override {
    for (size_t i = 0; i + 1 < order.size(); ++i)
      if (order[i] == recno) return order[i + 1];
    return 0;
  }
  // Knows one key: "hit" leads to record 2, anything else to 0. The flag in between is ignored.
  uint32_t seek(std::string_view key, bool, bool* found) override {
    *found = key == "hit";
    return *found ? 2 : 0;
  }
  bool record_written(uint32_t recno, std::string_view old_record,
                      std::string_view new_record) override {
    // Logs "number:old>new". The log pointer is not checked, so it must be set before the order
    // sees a write or a close.
    log->push_back(std::to_string(recno) + ":" + std::string(old_record) + ">" +
                   std::string(new_record));
    // Runs before the answer goes back, so the callback sees the files at a moment when the table
    // does not yet know whether the index took the record.
    if (on_write) on_write();
    return accept;
  }
  bool accept = true;
  std::function<void()> on_write;  // sees the files as they are while the index is told
  void close() override { log->push_back("close"); }
  // Differs from the file order, so a walk that ignored the order could not pass by luck.
  std::vector<uint32_t> order{3, 1, 2};
  std::vector<std::string>* log = nullptr;  // outlives the order, which the table destroys
};

TEST_F(DbfTest, ControllingOrderIsFollowedAndToldOfEveryWrite) {
  make_records(3);
  auto t = DbfTable::open(env_, "t");
  std::vector<std::string> log;
  auto order = std::make_unique<FakeOrder>();
  order->log = &log;
  t->set_order(std::move(order));
  std::vector<uint32_t> walk;
  for (t->go_top(); !t->eof(); t->skip()) walk.push_back(t->recno());
  EXPECT_EQ(walk, (std::vector<uint32_t>{3, 1, 2}));
  EXPECT_TRUE(t->seek("hit", true));
  EXPECT_EQ(t->recno(), 2u);
  EXPECT_FALSE(t->seek("miss", true));
  EXPECT_TRUE(t->eof());

  t->go_to(1);
  t->put(0, Value::text("new"));
  EXPECT_TRUE(t->append_blank());  // writes record 1
  t->put(0, Value::text("app"));
  t->go_to(2);  // writes the appended record 4 with no old image
  t->del();
  EXPECT_TRUE(t->close());
  // Walking and seeking changed nothing and told the order nothing. An empty old image marks an
  // appended record. Record 2 is reported though its key is unchanged, and the last write comes
  // before the order is closed.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "1: r001> new ");
  EXPECT_EQ(log[1], "4:> app ");
  EXPECT_EQ(log[2], "2: r002>*r002");
  EXPECT_EQ(log[3], "close");
}

}  // namespace
}  // namespace dok

namespace dok {
namespace {

// While the index is told of an appended record, the record and its end mark are in the file
// but the header does not announce it yet; afterwards it does. An index that fails leaves the
// header where it was, and close leaves the records behind it: the mark of an interrupted
// append, which cut_to_header_count takes back.
TEST_F(DbfTest, AppendsAreAnnouncedOnlyOnceTheIndexHoldsThem) {
  make_records(2);
  const std::string before = bytes("t.dbf");
  const uint32_t hl = get_le16(&before[8]);
  auto t = DbfTable::open(env_, "t");
  std::vector<std::string> log;
  auto order = std::make_unique<FakeOrder>();
  // The table owns the order after set_order; this pointer is good only while the table keeps it.
  FakeOrder* fake = order.get();
  order->log = &log;
  std::string seen;
  order->on_write = [&] { seen = bytes("t.dbf"); };
  t->set_order(std::move(order));

  EXPECT_TRUE(t->append_blank());
  t->put(0, Value::text("r003"));
  // Leaving the appended record writes it, which triggers the callback and then the header.
  t->go_to(1);
  ASSERT_EQ(seen.size(), hl + 3 * 5 + 1u);
  EXPECT_EQ(seen.substr(hl + 2 * 5), " r003\x1a");
  EXPECT_EQ(get_le32(&seen[4]), 2u) << "announced before the index held it";
  std::string now = bytes("t.dbf");
  EXPECT_EQ(get_le32(&now[4]), 3u);
  EXPECT_EQ(now.substr(0, 4), before.substr(0, 4)) << "the date of the day";

  fake->accept = false;  // the index fails: nothing more is announced
  EXPECT_TRUE(t->append_blank());
  t->put(0, Value::text("r004"));
  EXPECT_TRUE(t->append_blank());
  t->put(0, Value::text("r005"));
  // Close succeeds in spite of the failed index: both records are in the file, just not announced.
  ASSERT_TRUE(t->close());
  now = bytes("t.dbf");
  EXPECT_EQ(get_le32(&now[4]), 3u);
  EXPECT_EQ(now.size(), hl + 5 * 5 + 1u) << "the records behind the count stay as the mark";
  // The entries are record 3, record 4, which was refused, and the close; record 5 was never
  // offered.
  EXPECT_EQ(log.size(), 3u) << "a failed index is not written to again";

  // The header of each file says 3. Two stray bytes still give 17 / 5 = 3 records, so comparing
  // counts is not enough: the bytes behind the third record decide. A missing end mark alone is no
  // interrupted append.
  struct Case {
    const char* name;
    std::string file;
    bool interrupted;
  } cases[] = {
      {"as announced", now.substr(0, hl + 3 * 5) + "\x1a", false},
      {"without end mark", now.substr(0, hl + 3 * 5), false},
      {"one record more", now.substr(0, hl + 4 * 5), true},
      {"part of a record more", now.substr(0, hl + 3 * 5 + 2), true},
      {"two records and the mark", now, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("c.dbf", c.file);
    auto r = DbfTable::open(env_, "c");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->interrupted_append(), c.interrupted);
    // Also succeeds where there is nothing to cut, and each case ends as the same file, the
    // missing end mark added.
    ASSERT_TRUE(r->cut_to_header_count());
    EXPECT_EQ(r->record_count(), 3u);
    ASSERT_TRUE(r->close());
    EXPECT_EQ(bytes("c.dbf"), now.substr(0, hl + 3 * 5) + "\x1a");
  }
  // The refusing index raised no fault through the table, nor did the cutting.
  EXPECT_TRUE(faults_.faults.empty());
}

}  // namespace
}  // namespace dok
