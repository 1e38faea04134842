// What the suite's programs rely on from the real disk, whichever platform we were built for:
// the same cases run against the POSIX file system on Linux and the Windows one under Wine.
#include "fs/native_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/temp_dir.h"

namespace dok {
namespace {

namespace stdfs = std::filesystem;

using testing::utf8_path;

class NativeFileSystemTest : public ::testing::Test {
 protected:
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(utf8_path(dir_ + "/" + name), std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) {
    std::ifstream in(utf8_path(dir_ + "/" + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> names() {
    std::vector<DirEntry> entries;
    EXPECT_EQ(fs_->list("", &entries), os::kOk);
    std::vector<std::string> out;
    for (const DirEntry& e : entries) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  }

  testing::TempDir tmp_{"dokfs-"};
  std::string dir_ = tmp_.str();
  std::unique_ptr<FileSystem> fs_ = make_native_file_system(dir_);
};

const char* mode_name(OpenMode m) {
  switch (m) {
    case OpenMode::kExclusiveReadWrite:
      return "exclusive";
    case OpenMode::kSharedReadOnly:
      return "shared read-only";
    case OpenMode::kSharedReadWrite:
      return "shared read-write";
  }
  return "?";
}

// The exclusion the suite's programs rely on: an exclusive open keeps everybody else out and is
// refused while anybody has the file open; shared opens live side by side.
TEST_F(NativeFileSystemTest, ExclusiveOpensKeepOthersOutSharedOnesDoNot) {
  using M = OpenMode;
  struct Case {
    M first, second;
    int second_rc;
  } cases[] = {
      {M::kExclusiveReadWrite, M::kExclusiveReadWrite, os::kSharingViolation},
      {M::kExclusiveReadWrite, M::kSharedReadOnly, os::kSharingViolation},
      {M::kExclusiveReadWrite, M::kSharedReadWrite, os::kSharingViolation},
      {M::kSharedReadOnly, M::kExclusiveReadWrite, os::kSharingViolation},
      {M::kSharedReadWrite, M::kExclusiveReadWrite, os::kSharingViolation},
      {M::kSharedReadOnly, M::kSharedReadOnly, os::kOk},
      {M::kSharedReadOnly, M::kSharedReadWrite, os::kOk},
      {M::kSharedReadWrite, M::kSharedReadOnly, os::kOk},
      {M::kSharedReadWrite, M::kSharedReadWrite, os::kOk},
  };
  put("dok.dbf", "0123456789");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(mode_name(c.first)) + " then " + mode_name(c.second));
    std::unique_ptr<File> a, b;
    ASSERT_EQ(fs_->open("dok.dbf", c.first, &a), os::kOk);
    EXPECT_EQ(fs_->open("dok.dbf", c.second, &b), c.second_rc);
    EXPECT_EQ(b != nullptr, c.second_rc == os::kOk);
    // Neither truncating nor erasing gets past an open file, and its bytes stay.
    std::unique_ptr<File> t;
    EXPECT_EQ(fs_->create("dok.dbf", &t), os::kSharingViolation);
    EXPECT_EQ(fs_->erase("dok.dbf"), os::kSharingViolation);
    a.reset();
    b.reset();
    EXPECT_EQ(get("dok.dbf"), "0123456789");
    EXPECT_EQ(fs_->open("dok.dbf", c.second, &b), os::kOk) << "once the first is closed";
  }
}

TEST_F(NativeFileSystemTest, ReadWriteTruncateAndTheOsCodesOfMissingFiles) {
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_->create("new.dbf", &f), os::kOk);
  ASSERT_EQ(f->write_at(4, "abc", 3), os::kOk);  // a gap before it reads as zeros
  uint64_t size = 0;
  EXPECT_EQ(f->size(&size), os::kOk);
  EXPECT_EQ(size, 7u);
  char buf[16];
  size_t got = 0;
  EXPECT_EQ(f->read_at(2, buf, sizeof buf, &got), os::kOk);
  EXPECT_EQ(std::string(buf, got), std::string("\0\0abc", 5));
  EXPECT_EQ(f->truncate(5), os::kOk);
  EXPECT_EQ(f->read(buf, sizeof buf, &got), os::kOk);
  EXPECT_EQ(std::string(buf, got), std::string("\0\0\0\0a", 5));
  EXPECT_EQ(f->read(buf, sizeof buf, &got), os::kOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(f->flush(), os::kOk);
  EXPECT_EQ(f->close(), os::kOk);
  EXPECT_EQ(f->close(), os::kInvalidHandle);

  put("old.dbf", "keep");
  EXPECT_EQ(fs_->create_new("old.dbf", OpenMode::kExclusiveReadWrite, &f), os::kFileExists);
  EXPECT_EQ(get("old.dbf"), "keep");
  EXPECT_EQ(fs_->create("old.dbf", &f), os::kOk);
  EXPECT_EQ(get("old.dbf"), "");

  EXPECT_EQ(fs_->open("missing.dbf", OpenMode::kSharedReadOnly, &f), os::kFileNotFound);
  // A missing folder: Windows says so (3); POSIX knows only a missing name (2).
#ifdef _WIN32
  EXPECT_EQ(fs_->open("nodir/x.dbf", OpenMode::kSharedReadOnly, &f), os::kPathNotFound);
#else
  EXPECT_EQ(fs_->open("nodir/x.dbf", OpenMode::kSharedReadOnly, &f), os::kFileNotFound);
#endif
  EXPECT_EQ(fs_->erase("missing.dbf"), os::kFileNotFound);
  EXPECT_FALSE(fs_->exists("missing.dbf"));
  EXPECT_TRUE(fs_->exists("old.dbf"));
}

TEST_F(NativeFileSystemTest, ReadOnlyFilesAndDirectoriesAreRefused) {
  put("ro.ini", "Deutsch\r\n");
  ASSERT_EQ(::chmod((dir_ + "/ro.ini").c_str(), 0444), 0);
  std::unique_ptr<File> f;
  EXPECT_EQ(fs_->open("ro.ini", OpenMode::kSharedReadOnly, &f), os::kOk);
  f.reset();
  EXPECT_EQ(fs_->open("ro.ini", OpenMode::kExclusiveReadWrite, &f), os::kSharingViolation);
  EXPECT_EQ(fs_->create("ro.ini", &f), os::kSharingViolation);
  EXPECT_EQ(fs_->erase("ro.ini"), os::kSharingViolation);
  EXPECT_EQ(get("ro.ini"), "Deutsch\r\n");

  stdfs::create_directory(dir_ + "/sub");
  EXPECT_EQ(fs_->open("sub", OpenMode::kSharedReadOnly, &f), os::kNotARegularFile);
  EXPECT_EQ(fs_->create("sub", &f), os::kNotARegularFile);
  EXPECT_EQ(fs_->erase("sub"), os::kNotARegularFile);
  EXPECT_TRUE(stdfs::is_directory(dir_ + "/sub"));
}

// The index build writes dok.ntx.tmp through an exclusive handle, renames it over dok.ntx while
// still holding it, and goes on writing through that handle.
TEST_F(NativeFileSystemTest, RenameReplacesTheTargetWhileTheSourceStaysOpen) {
  put("dok.ntx", "old index");
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_->create("dok.ntx.tmp", &f), os::kOk);
  ASSERT_EQ(f->write_at(0, "new", 3), os::kOk);
  ASSERT_EQ(fs_->rename("dok.ntx.tmp", "dok.ntx"), os::kOk);
  EXPECT_FALSE(fs_->exists("dok.ntx.tmp"));
  ASSERT_EQ(f->write_at(3, " index!", 7), os::kOk);
  char buf[16];
  size_t got = 0;
  EXPECT_EQ(f->read_at(0, buf, sizeof buf, &got), os::kOk);
  EXPECT_EQ(std::string(buf, got), "new index!");
  // Still held under its new name: nobody else gets in, and it can't be erased.
  std::unique_ptr<File> other;
  EXPECT_EQ(fs_->open("dok.ntx", OpenMode::kSharedReadOnly, &other), os::kSharingViolation);
  EXPECT_EQ(fs_->erase("dok.ntx"), os::kSharingViolation);
  EXPECT_EQ(f->close(), os::kOk);
  EXPECT_EQ(get("dok.ntx"), "new index!");
  EXPECT_EQ(names(), std::vector<std::string>{"dok.ntx"});

  // A file renamed that nobody holds.
  put("a.tmp", "plain");
  EXPECT_EQ(fs_->rename("a.tmp", "dok.ntx"), os::kOk);
  EXPECT_EQ(get("dok.ntx"), "plain");
  EXPECT_EQ(fs_->rename("missing.tmp", "dok.ntx"), os::kFileNotFound);
}

TEST_F(NativeFileSystemTest, RenameDoesNotReplaceAReadOnlyOrHeldTarget) {
  using M = OpenMode;
  struct Case {
    const char* what;
    bool source_held;
    bool target_read_only;
    bool target_held;
    M target_mode;
  } cases[] = {
      {"read-only target", false, true, false, M::kSharedReadOnly},
      {"read-only target, source held", true, true, false, M::kSharedReadOnly},
      {"target held exclusively", false, false, true, M::kExclusiveReadWrite},
      {"target held shared", false, false, true, M::kSharedReadOnly},
      {"target held, source held", true, false, true, M::kExclusiveReadWrite},
      {"target held shared, source held", true, false, true, M::kSharedReadWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("dok.ntx", "target");
    if (c.target_read_only) {
      ASSERT_EQ(::chmod((dir_ + "/dok.ntx").c_str(), 0444), 0);
    }
    put("dok.ntx.tmp", "source");
    std::unique_ptr<File> src, dst;
    if (c.source_held) {
      ASSERT_EQ(fs_->open("dok.ntx.tmp", M::kExclusiveReadWrite, &src), os::kOk);
    }
    if (c.target_held) {
      ASSERT_EQ(fs_->open("dok.ntx", c.target_mode, &dst), os::kOk);
    }
    EXPECT_EQ(fs_->rename("dok.ntx.tmp", "dok.ntx"), os::kSharingViolation);
    src.reset();
    dst.reset();
    EXPECT_EQ(get("dok.ntx"), "target");
    EXPECT_EQ(get("dok.ntx.tmp"), "source");
    // Once the target is free and writable, the same rename goes through.
    ASSERT_EQ(::chmod((dir_ + "/dok.ntx").c_str(), 0644), 0);
    EXPECT_EQ(fs_->rename("dok.ntx.tmp", "dok.ntx"), os::kOk);
    EXPECT_EQ(get("dok.ntx"), "source");
    ASSERT_EQ(fs_->erase("dok.ntx"), os::kOk);
  }
}

// Tables written elsewhere come as DOK.DBF or Dok.Dbf; they are the same file to us, and
// creating one under another spelling doesn't make a twin.
TEST_F(NativeFileSystemTest, NamesMatchWhateverTheirLetterCase) {
  put("DOK.DBF", "table");
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_->open("dok.dbf", OpenMode::kExclusiveReadWrite, &f), os::kOk);
  std::unique_ptr<File> g;
  EXPECT_EQ(fs_->open("Dok.Dbf", OpenMode::kSharedReadOnly, &g), os::kSharingViolation);
  f.reset();
  EXPECT_TRUE(fs_->exists("dok.DBF"));
  ASSERT_EQ(fs_->create("dok.dbf", &f), os::kOk);
  ASSERT_EQ(f->write_at(0, "new", 3), os::kOk);
  f.reset();
  EXPECT_EQ(names(), std::vector<std::string>{"DOK.DBF"});
  EXPECT_EQ(get("DOK.DBF"), "new");
  EXPECT_EQ(fs_->erase("Dok.dbf"), os::kOk);
  EXPECT_TRUE(names().empty());
}

// Names are UTF-8 to us, whatever the system keeps them in.
TEST_F(NativeFileSystemTest, NonAsciiNamesRoundTripThroughListAndOpen) {
  const std::string name = "\xC3\x84nderungen \xE2\x82\xAC.txt";  // Änderungen €.txt
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_->create(name, &f), os::kOk);
  ASSERT_EQ(f->write_at(0, "x", 1), os::kOk);
  f.reset();
  stdfs::create_directory(dir_ + "/sub");
  put("plain.txt", "12345");

  std::vector<DirEntry> entries;
  ASSERT_EQ(fs_->list("", &entries), os::kOk);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "plain.txt");
  EXPECT_TRUE(entries[0].regular);
  EXPECT_EQ(entries[0].size, 5u);
  EXPECT_EQ(entries[1].name, "sub");
  EXPECT_TRUE(entries[1].directory);
  EXPECT_FALSE(entries[1].regular);
  EXPECT_EQ(entries[2].name, name);
  EXPECT_EQ(get(name), "x");
  EXPECT_EQ(fs_->open(entries[2].name, OpenMode::kSharedReadOnly, &f), os::kOk);
}

// One run per folder, however the folder is named: the second holder is refused until the
// first lets go, and nothing is made in the folder for it. (The POSIX file system's test of a
// killed holder is in file_system_test.cpp; tests/windows/wine_runs.sh kills one under Wine.)
TEST_F(NativeFileSystemTest, HoldingTheDirectoryKeepsEverySpellingOfItOut) {
  stdfs::create_directory(dir_ + "/sub");
  std::vector<std::string> spellings = {dir_, dir_ + "/", dir_ + "/sub/.."};
#ifdef _WIN32
  std::string upper = dir_;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string backslashed = dir_;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  spellings.push_back(upper);
  spellings.push_back(backslashed + "\\");
#endif
  std::unique_ptr<File> first;
  ASSERT_EQ(fs_->hold_directory("", &first), os::kOk);
  ASSERT_NE(first, nullptr);
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    std::unique_ptr<File> second;
    EXPECT_EQ(make_native_file_system(spelling)->hold_directory("", &second),
              os::kSharingViolation);
    EXPECT_EQ(second, nullptr);
  }
  // Another folder, also one inside the held one, is a folder of its own.
  std::unique_ptr<File> inner;
  EXPECT_EQ(fs_->hold_directory("sub", &inner), os::kOk);
  EXPECT_NE(inner, nullptr);
  EXPECT_EQ(names(), std::vector<std::string>{"sub"});  // nothing was made for the marks

  EXPECT_EQ(first->close(), os::kOk);  // as when the first run ends
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    std::unique_ptr<File> next;
    EXPECT_EQ(make_native_file_system(spelling)->hold_directory("", &next), os::kOk);
    EXPECT_NE(next, nullptr);
  }
  std::unique_ptr<File> none;
  EXPECT_NE(fs_->hold_directory("missing", &none), os::kOk);
  EXPECT_EQ(none, nullptr);
}

#ifdef _WIN32
// Only disk files are opened: a device name would be the console, the null device or a port.
TEST_F(NativeFileSystemTest, DeviceNamesAndInvalidNamesAreRefused) {
  std::unique_ptr<File> f;
  for (const char* device : {"NUL", "nul.txt"}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(fs_->open(device, OpenMode::kSharedReadOnly, &f), os::kNotARegularFile);
    EXPECT_EQ(f, nullptr);
  }
  EXPECT_EQ(fs_->create("NUL", &f), os::kNotARegularFile);
  // The console, when there is one, opens and is refused; without one the open itself fails.
  EXPECT_NE(fs_->open("CON", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(fs_->open("bad\xFF.txt", OpenMode::kSharedReadOnly, &f), 123);  // invalid name
  EXPECT_EQ(fs_->create("bad\xFF.txt", &f), 123);
}
#endif

}  // namespace
}  // namespace dok
