// doktool reindex and check on real files: the sample table, a generated table with repeated,
// lower-case and umlaut DOKs, and index files damaged after the fact.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/process.h"
#include "testing/temp_dir.h"

namespace {

struct Result {
  int code = -1;
  std::string out;
};

class DoktoolIndexTest : public ::testing::Test {
 protected:
  // A command line of sh run in the test's directory, standard error with the output.
  Result run(const std::string& command) {
    const dok::testing::ProcessResult r =
        dok::testing::run_shell(command, {.cwd = dir_.string(), .merge_stderr = true});
    return {r.status, r.out};
  }
  Result doktool(const std::string& args) { return run(std::string(kDoktool) + " " + args); }
  void patch(const std::string& name, size_t off, const std::string& bytes) {
    std::fstream f(dir_ / name, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(off));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static constexpr const char* kDoktool = DOK_BINARY_DIR "/doktool";
  dok::testing::TempDir tmp_{"doktool_index_"};
  std::filesystem::path dir_ = tmp_.path();
};

TEST_F(DoktoolIndexTest, ReindexThenCheckPassOnTheSample) {
  ASSERT_EQ(doktool("sample .").code, 0);
  Result r = doktool("reindex dok");
  ASSERT_EQ(r.code, 0) << r.out;
  r = doktool("check dok");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.rfind("ok: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(", depth 1, 1 pages"), std::string::npos) << r.out;
}

TEST_F(DoktoolIndexTest, CheckReportsAMemoFileWhoseNextFreeBlockIsBelowItsEnd) {
  ASSERT_EQ(doktool("sample .").code, 0);
  ASSERT_EQ(doktool("reindex dok").code, 0);
  patch("dok.dbt", 0, std::string("\x01\x00\x00\x00", 4));  // blocks 1 on hold the memos
  Result r = doktool("check dok");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("dok.dbt: next free block 1 is below the end of the file"),
            std::string::npos)
      << r.out;
}

TEST_F(DoktoolIndexTest, CheckReportsEachKindOfDamage) {
  ASSERT_EQ(run(std::string("python3 ") + DOK_MAKE_TABLE_SCRIPT + " . 20000").code, 0);
  ASSERT_EQ(doktool("reindex dok").code, 0);
  Result r = doktool("check dok");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("ok: 20000 keys, depth 3, "), std::string::npos) << r.out;

  std::ifstream in(dir_ / "dok.ntx", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), {});
  auto le32 = [&](size_t off) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(good[off + size_t(i)]);
    return v;
  };
  const uint32_t root = le32(4);
  const size_t first_slot = uint8_t(good[root + 2]) | uint8_t(good[root + 3]) << 8;
  struct Case {
    const char* what;
    size_t off;
    std::string bytes;
    const char* expect;  // part of the first problem line
  } cases[] = {
      {"bad flags", 0, std::string("\x06\x08", 2), "header: flags 0x0806"},
      {"first leaf over m", 1024, std::string("\x70\x00", 2), "keys, more than 62"},
      {"first leaf under m/2", 1024, std::string("\x05\x00", 2), "fewer than 31"},
      {"child names the root", root + first_slot,
       std::string(reinterpret_cast<const char*>(&root), 4), "reached twice"},
      {"record number of the first leaf's first key", 1024 + 128 + 4,
       std::string("\x01\x00\x00\x00", 4), "record 1: entry"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ / "dok.ntx", std::ios::binary | std::ios::trunc) << good;
    patch("dok.ntx", c.off, c.bytes);
    r = doktool("check dok");
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << c.what << ":\n" << r.out;
  }
}

// A table whose header counts one record less than the file holds: what an interrupted import
// leaves. check names it, and the index's key for the record beyond the count as pointing past
// the table; reindex follows the count, as every other program does.
TEST_F(DoktoolIndexTest, CheckReportsAHeaderCountBehindTheFile) {
  ASSERT_EQ(doktool("sample .").code, 0);
  ASSERT_EQ(doktool("reindex dok").code, 0);
  std::ifstream in(dir_ / "dok.dbf", std::ios::binary);
  const std::string table((std::istreambuf_iterator<char>(in)), {});
  uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = count << 8 | uint8_t(table[4 + size_t(i)]);
  ASSERT_GT(count, 1u);
  const uint32_t less = count - 1;
  patch("dok.dbf", 4, std::string(reinterpret_cast<const char*>(&less), 4));
  Result r = doktool("check dok");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("dok.dbf: the header counts " + std::to_string(less) +
                       " records, the file holds "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("(an interrupted append; the next import undoes it)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("names record " + std::to_string(count) + ", not in the table"),
            std::string::npos)
      << r.out;

  r = doktool("reindex dok");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(std::to_string(less) + " records indexed"), std::string::npos) << r.out;
  r = doktool("check dok");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.find("not in the table"), std::string::npos) << r.out;
}

}  // namespace
