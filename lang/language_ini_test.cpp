/*
 * Checks reading and writing of language.ini against real files in a temporary directory, wrapping
 * the file system in one that injects faults where a real one would not fail on demand. Reading is
 * tested with both defaults, because a fallback can be told from a recognised word only when the
 * default differs from it. An artificial endless file shows that the line reader limits itself.
 */
#include "lang/language_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fs/native_file_system.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

namespace stdfs = std::filesystem;

class LanguageIniTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_ + "/language.ini"; }
  void put(const std::string& bytes) { std::ofstream(path(), std::ios::binary) << bytes; }
  // Binary mode on both sides keeps CR LF as two bytes, so the byte counts compared here hold.
  std::string content() {
    std::ifstream in(path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  testing::TempDir tmp_{"doklang-"};
  std::string dir_ = tmp_.str();
  std::unique_ptr<FileSystem> fs_ = make_native_file_system(dir_);
};

TEST_F(LanguageIniTest, FirstLineDecides) {
  struct Case {
    std::string file;
    bool german;  // with English as the default
  };
  // The 5000 CRs fill the first block of 4096 and 904 bytes of the next, and do not count towards
  // the limit of 64. Strings with a NUL inside need their length given, or they would end at it.
  const Case cases[] = {
      {"Deutsch\r\n", true},
      {"Deutsch\n", true},
      {"Deutsch", true},
      {"Deutsch\r\nEnglish\r\n", true},
      {"Deu\rtsch\n", true},  // every CR of the line is dropped
      {"\r\r\rDeutsch\r\r\n", true},
      {std::string(5000, '\r') + "Deutsch", true},  // across read blocks
      {std::string("Deutsch\0xyz", 11), true},      // a NUL ends the line
      {"English\r\n", false},
      {"\nDeutsch\r\n", false},  // only the first line counts
      {"deutsch\r\n", false},
      {"DEUTSCH\r\n", false},
      {"Deutsch \r\n", false},
      {" Deutsch\r\n", false},
      {"Deutsch;\r\n", false},
      {"\xEF\xBB\xBF"
       "Deutsch\r\n",
       false},
      {std::string("Deu\0tsch", 8), false},
      {"", false},
      {"DeutschDeutsch", false},
      {std::string(100000, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.file.substr(0, 20)));
    put(c.file);
    EXPECT_EQ(READ_LANGINI(*fs_), !c.german);
    // With German as the default, just the file holding "English" may give true; the others are
    // either German or fall back to it.
    EXPECT_EQ(READ_LANGINI(*fs_, false), c.file.starts_with("English") ? true : false);
    EXPECT_EQ(content(), c.file);  // reading leaves the file alone
  }
}

TEST_F(LanguageIniTest, DefaultWhenTheFileCannotBeRead) {
  EXPECT_TRUE(READ_LANGINI(*fs_));
  EXPECT_FALSE(READ_LANGINI(*fs_, false));

  put("Deutsch\r\n");
  std::unique_ptr<File> holder;
  // The exclusive handle makes the shared open in READ_LANGINI fail; it is released before the
  // next part needs the file.
  ASSERT_EQ(fs_->open("language.ini", OpenMode::kExclusiveReadWrite, &holder), os::kOk);
  EXPECT_TRUE(READ_LANGINI(*fs_));
  holder.reset();

  FaultInjectingFileSystem inj(*fs_);
  // Only the first read fails. The first call therefore falls back to English, and the second
  // reads "Deutsch" through the same wrapper.
  inj.fail_read(1);
  EXPECT_TRUE(READ_LANGINI(inj));  // nothing read: an empty line
  EXPECT_FALSE(READ_LANGINI(inj));

  stdfs::remove(path());
  // A directory of that name cannot be read as a settings file, so the default applies.
  stdfs::create_directory(path());
  EXPECT_TRUE(READ_LANGINI(*fs_));
}

// A file that never ends and never holds a LF: the line reader must stop on its own.
class EndlessFile : public File {
 public:
  int read_at(uint64_t, void*, size_t, size_t* got) override { return *got = 0, os::kReadFault; }
  int write_at(uint64_t, const void*, size_t) override { return os::kWriteFault; }
  // Fills whatever buffer it is given and counts the bytes, so the test can see how much was asked
  // for.
  int read(void* buf, size_t n, size_t* got) override {
    std::memset(buf, 'x', n);
    *got = n;
    served += n;
    return os::kOk;
  }
  int size(uint64_t* out) override { return *out = UINT64_MAX, os::kOk; }
  int truncate(uint64_t) override { return os::kWriteFault; }
  int flush() override { return os::kOk; }
  int close() override { return os::kOk; }
  size_t served = 0;
};

TEST(LangReadText, StopsReadingOnceTheLineIsTooLongToMatter) {
  EndlessFile f;
  const std::string line = LANG_READ_TEXT(f);
  // The default limit is 64, so the reader returns on the 65th character, well within its first
  // block of 4096 bytes.
  EXPECT_EQ(line, std::string(65, 'x'));
  EXPECT_LE(f.served, 4096u);
  EndlessFile g;
  EXPECT_EQ(LANG_READ_TEXT(g, 7).size(), 8u);
}

TEST_F(LanguageIniTest, WriteReplacesTheFileWithNineBytes) {
  // The old content is longer than the new, so bytes left over from it would show.
  put("Deutsch\r\nlots of other stuff that goes away\r\n");
  EXPECT_EQ(WRIT_LANGINI(*fs_), os::kOk);
  EXPECT_EQ(content(), "English\r\n");
  EXPECT_EQ(WRIT_LANGINI(*fs_, false), os::kOk);
  EXPECT_EQ(content(), "Deutsch\r\n");
  EXPECT_FALSE(READ_LANGINI(*fs_));
  stdfs::remove(path());
  EXPECT_EQ(WRIT_LANGINI(*fs_, true), os::kOk);
  EXPECT_EQ(content(), "English\r\n");
  EXPECT_EQ(BOOL2CLANG(), "English");
  EXPECT_EQ(BOOL2CLANG(false), "Deutsch");
}

TEST_F(LanguageIniTest, WriteFailuresLeaveWhatTheyFindAndSaySo) {
  put("Deutsch\r\n");
  ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
  // can be neither erased nor replaced
  EXPECT_EQ(WRIT_LANGINI(*fs_, true), os::kSharingViolation);
  EXPECT_EQ(content(), "Deutsch\r\n");
  ASSERT_EQ(::chmod(path().c_str(), 0644), 0);

  FaultInjectingFileSystem inj(*fs_);
  // The refusal hits the create but not the erase before it, which is why the old file is gone
  // afterwards.
  inj.refuse_open("language.ini", 0, os::kSharingViolation);
  // erased, then the create fails: no file is left
  EXPECT_EQ(WRIT_LANGINI(inj, true), os::kSharingViolation);
  EXPECT_FALSE(stdfs::exists(path()));
  EXPECT_TRUE(READ_LANGINI(inj));

  FaultInjectingFileSystem full(*fs_);
  // The erase and the create succeed here; the error comes from the write and must survive the
  // close that follows.
  full.short_write(1);  // a line cut short is no language written either
  EXPECT_EQ(WRIT_LANGINI(full, false), os::kDiskFull);
}

}  // namespace
}  // namespace dok
