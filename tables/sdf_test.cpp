/*
 * Writes small text files through the fixture, loads them with append_from_text and compares the
 * records with the expected lines. The cases cover what ends a line, cutting and padding to the
 * record width, refilling the buffer in the middle of a line end, the line hook, and faults on
 * open and read. faults_ collects what was raised and its script supplies the answers, while fs_
 * injects the failures. Both belong to the fixture, so a test that provokes faults in several
 * rounds has to reset them in between.
 */
#include "tables/sdf.h"

#include <gtest/gtest.h>

#include "testing/dbf_test_util.h"

namespace dok {
namespace {

using namespace std::string_literals;
using testing::codes;

class SdfTest : public testing::TableTest {
 public:
  // Loads `text` (as in.txt) into a fresh one-field table of the given width; returns the
  // records' field bytes with trailing blanks removed.
  std::vector<std::string> load(const std::string& text, uint32_t width = 256) {
    write_file("in.txt", text);
    FieldList f = {{"SATZ_INHAL", 'C', width, 0, 1}};
    auto t = DbfTable::create(env_, "tempsatz", f);
    EXPECT_NE(t, nullptr);
    uint64_t n = 0;
    EXPECT_TRUE(append_from_text(env_, *t, "in.txt", &n));
    // Closing and reopening makes the comparison run on what reached the file, not on the state of
    // the appending table.
    EXPECT_TRUE(t->close());
    t = DbfTable::open(env_, "tempsatz");
    std::vector<std::string> out;
    for (t->go_top(); !t->eof(); t->skip()) {
      std::string s = t->get(0).as_text();
      // The stored text has the full field width however short the line was; the padding is cut
      // off below merely to keep the expected values short.
      EXPECT_EQ(s.size(), width);
      // For a record of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
      // whole string is erased and an empty line compares as "".
      s.erase(s.find_last_not_of(' ') + 1);
      out.push_back(s);
    }
    EXPECT_EQ(n, out.size());
    return out;
  }
};

using Lines = std::vector<std::string>;

// Each case pins how line-end bytes pair up. In "one\r\n\rtwo" CR LF ends "one" and the CR left
// over ends an empty line, giving three records. The NUL case needs the s suffix on both sides,
// since a plain literal would stop at the NUL.
TEST_F(SdfTest, LineEnds) {
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"only CR LF", "\r\n", {""}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF", "one\ntwo\n", {"one", "two"}},
      {"CR", "one\rtwo\r", {"one", "two"}},
      {"LF CR", "one\n\rtwo\n\r", {"one", "two"}},
      {"CR CR", "one\r\rtwo", {"one", "", "two"}},
      {"LF LF", "one\n\ntwo", {"one", "", "two"}},
      {"CR LF CR", "one\r\n\rtwo", {"one", "", "two"}},
      {"last line without end", "one\r\ntwo", {"one", "two"}},
      {"0x1A after the last line end", "one\r\n\x1A", {"one"}},
      {"0x1A inside a line", "o\x1Ane\r\n", {"one"}},
      {"0x1A only", "\x1A\x1A", {}},
      {"tab and NUL kept", "a\tb\0c\n"s, {"a\tb\0c"s}},
      {"byte-order mark kept", "\xEF\xBB\xBFx\r\n", {"\xEF\xBB\xBFx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load(c.text), c.lines);
  }
  // None of these inputs counts as an error, not even the empty file.
  EXPECT_TRUE(faults_.faults.empty());
}

TEST_F(SdfTest, LongLinesAreCutAndTheNextLineStartsAfterTheirEnd) {
  std::string line(300, 'a');
  // Index 255 is the 256th byte, the last one that fits the field. Finding 'z' at the end of the
  // record proves that the cut is neither a byte early nor a byte late; the 44 bytes behind it are
  // dropped.
  line[255] = 'z';
  EXPECT_EQ(load(line + "\r\nnext\r\n"), (Lines{std::string(255, 'a') + "z", "next"}));
  // Lines of megabytes go through the fixed buffer.
  Lines got = load(std::string(3 << 20, 'q') + "\n" + std::string(5, 'r'), 4);
  EXPECT_EQ(got, (Lines{"qqqq", "rrrrr"s.substr(0, 4)}));
}

TEST_F(SdfTest, HookSeesEachLineWholeUpToWhatItKeepsAndStoresWhatItGives) {
  // The three lines cover a line wider than the record but within keep (300), one longer than both
  // keep and the 8192-byte buffer (9000), and one shorter than the record.
  write_file("in.txt", std::string(300, 'a') + "\r\n" + std::string(9000, 'b') + "\nshort\n");
  auto t = DbfTable::create(env_, "tempsatz", {{"SATZ_INHAL", 'C', 256, 0, 1}});
  ASSERT_NE(t, nullptr);
  std::vector<std::pair<size_t, bool>> seen;
  // keep is above the record width of 256, so the hook gets 300 bytes of the first line although
  // the record can't hold them.
  const LineHook hook{.keep = 1024,
                      .line = [&](std::string_view line, bool longer, std::string* image) {
                        seen.emplace_back(line.size(), longer);
                        *image = std::to_string(line.size()) + std::string(400, '+');
                      }};
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_->open("in.txt", OpenMode::kSharedReadOnly, &file), os::kOk);
  uint64_t n = 0;
  append_from_text(env_, *t, *file, "in.txt", &n, &hook);
  EXPECT_EQ(n, 3u);
  // Of the 9000-byte line the hook sees 1024 bytes with longer set; the other two arrive whole.
  EXPECT_EQ(seen, (std::vector<std::pair<size_t, bool>>{{300, false}, {1024, true}, {5, false}}));
  Lines got;
  for (t->go_top(); !t->eof(); t->skip()) got.push_back(t->get(0).as_text());
  // The hook returns its number plus 400 plus signs, and the loader cuts that to 256 bytes: 3 +
  // 253, 4 + 252 and 1 + 255.
  EXPECT_EQ(got, (Lines{"300" + std::string(253, '+'), "1024" + std::string(252, '+'),
                        "5" + std::string(255, '+')}));
}

TEST_F(SdfTest, HugeFileWithoutLineEndIsOneRecord) {
  write_file("big.txt", "");
  std::filesystem::resize_file(path("big.txt"), 64ull << 20);  // sparse: 64 MB of NULs
  FieldList f = {{"SATZ_INHAL", 'C', 256, 0, 1}};
  auto t = DbfTable::create(env_, "tempsatz", f);
  uint64_t n = 0;
  ASSERT_TRUE(append_from_text(env_, *t, "big.txt", &n));
  EXPECT_EQ(n, 1u);
  // The table is still on the record just appended, so no move is needed before get. NULs are data
  // like other bytes, hence 256 of them and no blank padding.
  EXPECT_EQ(t->get(0).as_text(), std::string(256, '\0'));
}

// With at = 8191 the CR is the last byte of the first 8192-byte block and the LF the first byte
// after it. Taken separately they would end two lines and put an empty record before "last".
TEST_F(SdfTest, LineEndSplitOverTheBufferBoundaryEndsOneLine) {
  // Every split of CR LF around the first and second refill stays one line end.
  for (size_t at : {8190u, 8191u, 8192u, 8193u, 16381u, 16382u, 16383u}) {
    SCOPED_TRACE(at);
    std::string text(at, 'x');
    for (size_t i = 100; i < at; i += 100) text[i] = '\n';  // lines of 99 bytes
    text += "\r\nlast";
    Lines got = load(text);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.back(), "last");
    // The last '\n' in the x's stands at (at - 1) / 100 * 100. For at = 8190 that is 8100, so the
    // line before "last" has 8190 - 8100 - 1 = 89 bytes.
    EXPECT_EQ(got[got.size() - 2], std::string(at - (at - 1) / 100 * 100 - 1, 'x'));
    // For at = 8190 there are 81 line feeds ending 81 lines, then the rest of the x's and "last",
    // 83 records in all.
    EXPECT_EQ(got.size(), (at - 1) / 100 + 2);
  }
}

TEST_F(SdfTest, SeveralFieldsTakeConsecutiveColumns) {
  write_file("in.txt", "AB12345xyz\r\nC\r\n");
  // The last number of a field is its offset in the record: 1 is the byte behind the deletion
  // flag, then 1 + 2 = 3 and 3 + 5 = 8. The columns add up to 9 bytes, so the "z" of the first
  // line is cut off.
  FieldList f = {{"A", 'C', 2, 0, 1}, {"B", 'N', 5, 0, 3}, {"C", 'C', 2, 0, 8}};
  auto t = DbfTable::create(env_, "multi", f);
  ASSERT_TRUE(append_from_text(env_, *t, "in"));
  t->go_top();
  EXPECT_EQ(t->get(0).as_text(), "AB");
  EXPECT_EQ(t->get(1).as_number(), 12345);
  EXPECT_EQ(t->get(2).as_text(), "xy");
  t->skip();
  // The record is 10 bytes: the blank deletion flag, "C" and 8 blanks. A short line leaves the
  // later fields blank and takes nothing from the line after it.
  EXPECT_EQ(std::string(t->record()), " C" + std::string(8, ' '));
}

TEST_F(SdfTest, OpenFaultNamesTheFileWithItsExtensionAndOffersRetry) {
  FieldList f = {{"SATZ_INHAL", 'C', 256, 0, 1}};
  auto t = DbfTable::create(env_, "tempsatz", f);
  // With no answer scripted the open is given up after one fault, and the table stays empty.
  EXPECT_FALSE(append_from_text(env_, *t, "absent"));
  ASSERT_EQ(faults_.faults.size(), 1u);
  const Fault& a = faults_.faults[0];
  EXPECT_EQ(codes(faults_.faults)[0], "21/1001");
  EXPECT_EQ(a.file_name, "absent.txt");
  EXPECT_EQ(a.os_code, 2);
  EXPECT_TRUE(a.can_retry);
  EXPECT_TRUE(a.can_default);
  EXPECT_EQ(t->record_count(), 0u);

  // A name with an extension is used as it is; a retry repeats the open.
  write_file("data.csv", "x\n");
  // One refusal is matched by one scripted retry: the second open succeeds, leaving one fault and
  // one record.
  fs_->refuse_open("data.csv", 1, os::kSharingViolation);
  faults_.faults.clear();
  faults_.script = {FaultAnswer::kRetry};
  EXPECT_TRUE(append_from_text(env_, *t, "data.csv"));
  EXPECT_EQ(codes(faults_.faults), Lines{"21/1001"});
  EXPECT_EQ(t->record_count(), 1u);
}

TEST_F(SdfTest, ReadFailureIsAFaultRetryReadsOnDefaultKeepsTheRecordsSoFar) {
  std::string text;
  // The lines come to 20890 bytes, more than two buffers hold, so the failing second read falls in
  // the middle of the loading with records before and after it.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_file("in.txt", text);
  FieldList f = {{"SATZ_INHAL", 'C', 256, 0, 1}};
  for (const FaultAnswer answer : {FaultAnswer::kDefault, FaultAnswer::kRetry}) {
    SCOPED_TRACE(answer == FaultAnswer::kRetry ? "retry" : "default");
    auto t = DbfTable::create(env_, "tempsatz", f);
    // Both answers run in the same test, so the faults of the round before must go or the count of
    // one below would not hold.
    faults_.faults.clear();
    faults_.script = {answer};
    fs_->fail_read(2);  // the second block of the file
    uint64_t n = 0;
    // True even when the read was given up: false is kept for a file that could not be opened, and
    // n tells how far the loading came.
    EXPECT_TRUE(append_from_text(env_, *t, "in.txt", &n));
    fs_->clear_faults();
    ASSERT_EQ(faults_.faults.size(), 1u);
    EXPECT_EQ(codes(faults_.faults)[0], "23/1010");
    EXPECT_EQ(faults_.faults[0].file_name, "in.txt");
    EXPECT_EQ(faults_.faults[0].os_code, os::kReadFault);
    if (answer == FaultAnswer::kRetry) {
      // All 2000 lines arrive exactly once, so the retry neither skipped nor repeated bytes around
      // the failure.
      EXPECT_EQ(n, 2000u);
    } else {
      EXPECT_GT(n, 0u);
      EXPECT_LT(n, 2000u);
    }
    EXPECT_TRUE(t->close());
    t = DbfTable::open(env_, "tempsatz");
    // Records appended before the failure are kept in the file, and their number is the one
    // reported.
    EXPECT_EQ(t->record_count(), n);
    EXPECT_TRUE(t->close());
  }
}

}  // namespace
}  // namespace dok
