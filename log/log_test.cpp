#include "log/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fs/native_file_system.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

namespace stdfs = std::filesystem;

class LogTest : public ::testing::Test {
 protected:
  std::string content(const std::string& name = kLogFileName) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool exists(const std::string& name = kLogFileName) { return stdfs::exists(dir_ + "/" + name); }

  testing::TempDir tmp_{"doklog-"};
  std::string dir_ = tmp_.str();
  std::unique_ptr<FileSystem> fs_ = make_native_file_system(dir_);
};

TEST_F(LogTest, LinesAreAppendedInCallOrderWithCrLf) {
  EXPECT_TRUE(LOGGING(*fs_, "first", kLogFileName));
  EXPECT_EQ(content(), "first\r\n");
  EXPECT_TRUE(LOGGING(*fs_, "", kLogFileName));
  EXPECT_TRUE(LOGGING(*fs_, "trailing  ", kLogFileName));
  EXPECT_TRUE(LOGGING(*fs_, "two\rlines \x84\x81\xE1", kLogFileName));  // written as is
  EXPECT_EQ(content(), "first\r\n\r\ntrailing  \r\ntwo\rlines \x84\x81\xE1\r\n");
  EXPECT_TRUE(LOGGING(*fs_, "other", "other.txt"));
  EXPECT_EQ(content("other.txt"), "other\r\n");
}

TEST_F(LogTest, TraceLinesOnlyWhenDebugIsOn) {
  EXPECT_EQ(DEBUGGING(*fs_, "No match", false), 0);
  EXPECT_FALSE(exists());
  EXPECT_EQ(DEBUGGING(*fs_, "No match", true), 0);
  EXPECT_EQ(DEBUGGING(*fs_, " DOK A01  ", true), 0);
  EXPECT_EQ(content(), "Debug: >No match<\r\nDebug: > DOK A01  <\r\n");
  EXPECT_EQ(DEBUGGING(*fs_, "ignored", false), 0);
  EXPECT_EQ(content(), "Debug: >No match<\r\nDebug: > DOK A01  <\r\n");
}

TEST_F(LogTest, ANewFileIsHeldExclusivelyAnExistingOneShared) {
  AppendHandle creating = OPEN_APPEND(*fs_, "new.log");
  ASSERT_TRUE(creating);
  EXPECT_FALSE(OPEN_APPEND(*fs_, "new.log"));
  EXPECT_TRUE(WRITE_TEXT(creating, "a"));
  EXPECT_EQ(creating.file->close(), os::kOk);

  AppendHandle one = OPEN_APPEND(*fs_, "new.log");
  AppendHandle two = OPEN_APPEND(*fs_, "new.log");
  ASSERT_TRUE(one);
  ASSERT_TRUE(two);
  EXPECT_EQ(one.position, 3u);
  EXPECT_TRUE(WRITE_TEXT(one, "b"));
  EXPECT_TRUE(WRITE_TEXT(one, "c"));
  EXPECT_EQ(content("new.log"), "a\r\nb\r\nc\r\n");
}

// What a reopen for every line gave and a log kept open must give too: each line is in the file
// for another reader when its call returns, another program may open the log to read and to
// write meanwhile, and a line goes after what it appended.
TEST_F(LogTest, EachLineIsThereWhenTheCallReturnsAndOthersShareTheLog) {
  auto other = make_native_file_system(dir_);  // another program in the same directory
  std::string expected;
  for (const char* line : {"one", "two", "three"}) {
    ASSERT_TRUE(LOGGING(*fs_, line, kLogFileName));
    expected += std::string(line) + "\r\n";
    std::unique_ptr<File> reader;
    ASSERT_EQ(other->open(kLogFileName, OpenMode::kSharedReadOnly, &reader), os::kOk) << line;
    std::string got(expected.size() + 1, '\0');
    size_t n = 0;
    ASSERT_EQ(reader->read_at(0, got.data(), got.size(), &n), os::kOk);
    EXPECT_EQ(got.substr(0, n), expected) << "after " << line;
  }
  std::unique_ptr<File> writer;
  ASSERT_EQ(other->open(kLogFileName, OpenMode::kSharedReadWrite, &writer), os::kOk);
  ASSERT_EQ(writer->write_at(expected.size(), "theirs\r\n", 8), os::kOk);
  EXPECT_TRUE(LOGGING(*fs_, "four", kLogFileName));
  EXPECT_TRUE(DEBUGGING(*fs_, "five", true) == 0);
  writer.reset();
  EXPECT_EQ(content(), expected + "theirs\r\nfour\r\nDebug: >five<\r\n");
}

// The run erases the log of the last run, and a log may be replaced or cut by the file system
// that writes it: the next line then starts the new file, as it would after a reopen.
TEST_F(LogTest, ALogErasedRenamedOrCutByItsOwnFileSystemStartsAgain) {
  ASSERT_TRUE(LOGGING(*fs_, "old", kLogFileName));
  ASSERT_TRUE(LOGGING(*fs_, "old", kLogFileName));
  ASSERT_EQ(fs_->erase(kLogFileName), os::kOk);
  EXPECT_FALSE(exists());
  EXPECT_TRUE(LOGGING(*fs_, "a", kLogFileName));
  EXPECT_TRUE(LOGGING(*fs_, "b", kLogFileName));
  EXPECT_EQ(content(), "a\r\nb\r\n");

  ASSERT_EQ(fs_->rename(kLogFileName, "last.log"), os::kOk);
  EXPECT_TRUE(LOGGING(*fs_, "c", kLogFileName));
  EXPECT_EQ(content(), "c\r\n");
  EXPECT_EQ(content("last.log"), "a\r\nb\r\n");

  EXPECT_TRUE(LOGGING(*fs_, "d", kLogFileName));
  std::unique_ptr<File> table;  // an exclusive open by the same run, as for a table
  ASSERT_EQ(fs_->create(kLogFileName, &table), os::kOk);
  table.reset();
  EXPECT_TRUE(LOGGING(*fs_, "e", kLogFileName));
  EXPECT_EQ(content(), "e\r\n");
}

#ifndef _WIN32
// On Linux another program may remove, replace or write-protect the log between two lines
// (Windows refuses the first two while the log is open): the line goes where a fresh open would
// put it, or is refused.
TEST_F(LogTest, ALogRemovedReplacedOrMadeReadOnlyOutsideIsSeenAtTheNextLine) {
  const std::string log = dir_ + "/" + kLogFileName;
  ASSERT_TRUE(LOGGING(*fs_, "1", kLogFileName));
  ASSERT_TRUE(LOGGING(*fs_, "2", kLogFileName));
  ASSERT_EQ(::unlink(log.c_str()), 0);
  EXPECT_TRUE(LOGGING(*fs_, "3", kLogFileName));
  EXPECT_TRUE(LOGGING(*fs_, "4", kLogFileName));
  EXPECT_EQ(content(), "3\r\n4\r\n");

  std::ofstream(dir_ + "/new.log", std::ios::binary) << "new\r\n";
  ASSERT_EQ(::rename((dir_ + "/new.log").c_str(), log.c_str()), 0);
  EXPECT_TRUE(LOGGING(*fs_, "5", kLogFileName));
  EXPECT_EQ(content(), "new\r\n5\r\n");

  ASSERT_EQ(::chmod(log.c_str(), 0444), 0);
  EXPECT_FALSE(LOGGING(*fs_, "6", kLogFileName));
  ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
  EXPECT_TRUE(LOGGING(*fs_, "7", kLogFileName));
  EXPECT_EQ(content(), "new\r\n5\r\n7\r\n");
}
#endif

TEST_F(LogTest, UnwritableLogLosesTheLineQuietly) {
  std::ofstream(dir_ + "/ro.log", std::ios::binary) << "old\r\n";
  ASSERT_EQ(::chmod((dir_ + "/ro.log").c_str(), 0444), 0);
  stdfs::create_directory(dir_ + "/dir.log");
  std::ofstream(dir_ + "/held.log", std::ios::binary) << "held\r\n";
  std::unique_ptr<File> holder;
  ASSERT_EQ(fs_->open("held.log", OpenMode::kExclusiveReadWrite, &holder), os::kOk);

  for (const char* name : {"ro.log", "dir.log", "held.log", "nodir/x.log"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(OPEN_APPEND(*fs_, name));
    EXPECT_FALSE(LOGGING(*fs_, "line", name));
  }
  holder.reset();  // on Windows nobody reads a file held exclusively, this test neither
  EXPECT_EQ(content("ro.log"), "old\r\n");
  EXPECT_EQ(content("held.log"), "held\r\n");
  ::chmod((dir_ + "/ro.log").c_str(), 0644);  // Windows erases no read-only file
  AppendHandle none;
  EXPECT_FALSE(WRITE_TEXT(none, "x"));
}

TEST_F(LogTest, ShortWriteKeepsWhatWasWrittenAndReportsFalse) {
  FaultInjectingFileSystem inj(*fs_);
  EXPECT_TRUE(LOGGING(inj, "one", kLogFileName));
  inj.short_write(1);
  EXPECT_FALSE(LOGGING(inj, "abcdef", kLogFileName));  // 8 bytes, 4 of them written
  EXPECT_TRUE(LOGGING(inj, "two", kLogFileName));
  EXPECT_EQ(content(), "one\r\nabcdtwo\r\n");

  inj.refuse_open(kLogFileName, 0, os::kSharingViolation);
  EXPECT_FALSE(LOGGING(inj, "lost", kLogFileName));
  EXPECT_EQ(content(), "one\r\nabcdtwo\r\n");
  inj.clear_faults();
  inj.disk_full_after(0);
  EXPECT_FALSE(LOGGING(inj, "full", kLogFileName));
  EXPECT_EQ(content(), "one\r\nabcdtwo\r\n");
}

}  // namespace
}  // namespace dok
