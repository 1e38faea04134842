// Walks index files we write with perl's XBase::Index (Debian's libdbd-xbase-perl) and compares
// its order with ours: the page layout, offset tables, child links and right-edge balancing all
// have to be as that reader expects for the two walks to agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tables/ntx.h"
#include "testing/process.h"
#include "testing/scripted_fault_handler.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

// Looping over unsigned char keeps bytes from 0x80 up positive, so c >> 4 stays within 0 to 15:
// 0x8e gives "8e". The digits are lower case because unpack "H*" in the perl script prints them
// that way, and the two walks are compared as text.
std::string hex(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// "hexkey recno" per entry, in the order XBase::Index fetches them.
std::vector<std::string> perl_walk(const std::string& path) {
  // Keys are printed as hex so that trailing blanks and code page bytes come through the pipe
  // unchanged, one entry per line.
  const std::string script =
      "my $i = XBase::Index->new($ARGV[0], type => \"C\") or die XBase::Index->errstr;"
      "$i->prepare_select; while (my ($k, $v) = $i->fetch) { print unpack(\"H*\", $k), \" $v\\n\" "
      "}";
  // With standard error merged in, a message from perl becomes a line of the result, where
  // expect_same_walk can show it.
  const std::string out =
      testing::run_process({"perl", "-MXBase::Index", "-e", script, path}, {.merge_stderr = true})
          .out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class NtxOracleTest : public ::testing::Test {
 protected:
  // A table of LKZ (1) and DOK (k - 1) holding the given LKZ+DOK texts.
  void set_table(size_t k, const std::vector<std::string>& keys) {
    // The last number is the field's offset in the record: byte 0 is the deletion flag, LKZ is
    // byte 1 and DOK starts at byte 2. k must be at least 2, or DOK would have no width.
    fields_ = {FieldDesc{"LKZ", 'C', 1, 0, 1}, FieldDesc{"DOK", 'C', uint32_t(k - 1), 0, 2}};
    records_.clear();
    for (const std::string& key : keys) add(key, k);
  }
  uint32_t add(const std::string& key, size_t k) {
    // The leading blank marks the record as not deleted; resize then pads or cuts the text to
    // exactly 1 + k bytes.
    std::string r = " " + key;
    r.resize(1 + k, ' ');
    records_.push_back(r);
    return uint32_t(records_.size());
  }
  std::unique_ptr<NtxIndex> build() {
    // Record numbers start at 1, the vector at 0.
    RecordReader read = [this](uint32_t n, std::string* out) {
      *out = records_[n - 1];
      return true;
    };
    return NtxIndex::create(env_, "dok", "UPPER(DOK->LKZ+DOK->DOK)", fields_, "DOK",
                            uint32_t(records_.size()), read);
  }
  void expect_same_walk(NtxIndex& idx) {
    std::vector<std::string> ours;
    ASSERT_TRUE(idx.for_each([&](std::string_view key, uint32_t recno) {
      ours.push_back(hex(key) + " " + std::to_string(recno));
    }));
    std::vector<std::string> theirs = perl_walk((dir_ / "dok.ntx").string());
    // Sizes are compared first so that the loop below can't run past the shorter list. If perl
    // failed, its first line is shown here.
    ASSERT_EQ(theirs.size(), ours.size()) << (theirs.empty() ? "" : theirs[0]);
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(theirs[i], ours[i]) << "entry " << i;
  }

  // The order of these members matters: each of dir_, fs_ and env_ is initialised from those
  // declared above it.
  testing::TempDir tmp_{"ntx_oracle_"};
  std::filesystem::path dir_ = tmp_.path();
  std::unique_ptr<FileSystem> fs_ = make_posix_file_system(dir_.string());
  ScriptedFaultHandler faults_;
  TableEnv env_{*fs_, faults_, [] { return CivilDate{2021, 8, 7}; }};
  FieldList fields_;
  std::vector<std::string> records_;
};

std::string random_key(std::mt19937& rng, size_t k) {
  static const char alphabet[] = "DAB0 Z\x8e\x84\x9a";
  std::string key(k, ' ');
  // Only the first five bytes vary, each one of nine characters, so duplicates are common: with k
  // = 2 there are 81 possible keys for 9000 records. Equal keys must then come in the same record
  // order in both walks.
  for (size_t i = 0; i < std::min<size_t>(k, 5); ++i) key[i] = alphabet[rng() % 9];
  return key;
}

TEST_F(NtxOracleTest, BuiltIndexesOfEveryDepthWalkTheSame) {
  struct Case {
    size_t k;
    size_t records;
  } cases[] = {{6, 0}, {6, 1}, {11, 47}, {6, 5000}, {11, 20000}, {256, 200}, {2, 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("k=" + std::to_string(c.k) + " records=" + std::to_string(c.records));
    // A seed made from the case repeats the same keys on each run, e.g. 6 * 131 + 5000 = 5786.
    std::mt19937 rng(uint32_t(c.k * 131 + c.records));
    std::vector<std::string> keys;
    for (size_t i = 0; i < c.records; ++i) keys.push_back(random_key(rng, c.k));
    set_table(c.k, keys);
    auto idx = build();
    ASSERT_NE(idx, nullptr);
    expect_same_walk(*idx);
  }
}

TEST_F(NtxOracleTest, IndexesGrownByInsertionWalkTheSame) {
  for (size_t k : {6, 64, 256}) {
    SCOPED_TRACE("k=" + std::to_string(k));
    std::mt19937 rng{uint32_t(k)};
    std::vector<std::string> keys;
    for (int i = 0; i < 500; ++i) keys.push_back(random_key(rng, k));
    set_table(k, keys);
    auto idx = build();
    ASSERT_NE(idx, nullptr);
    for (int i = 0; i < 3000; ++i) {
      uint32_t r = add(random_key(rng, k), k);
      // The record is already in records_ here; the empty old text goes with a record that had no
      // earlier contents.
      EXPECT_TRUE(idx->record_written(r, "", records_[r - 1]));
    }
    // Key changes free pages and take them again.
    for (int i = 0; i < 300; ++i) {
      uint32_t r = uint32_t(1 + rng() % records_.size());
      // Copied before the replace, since record_written takes both the old and the new text. The
      // replace starts at 1 to leave the deletion flag alone.
      std::string old = records_[r - 1];
      records_[r - 1].replace(1, k, random_key(rng, k));
      EXPECT_TRUE(idx->record_written(r, old, records_[r - 1]));
    }
    ASSERT_TRUE(faults_.faults.empty());
    expect_same_walk(*idx);
  }
}

}  // namespace
}  // namespace dok
