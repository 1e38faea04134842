#include "fs/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/fault_injecting_file_system.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

namespace stdfs = std::filesystem;

// A fresh directory per test, removed afterwards.
class FileSystemTest : public ::testing::Test {
 protected:
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string read_all(File& f) {
    uint64_t n = 0;
    EXPECT_EQ(f.size(&n), os::kOk);
    std::string s(n, '\0');
    size_t got = 0;
    EXPECT_EQ(f.read_at(0, s.data(), s.size(), &got), os::kOk);
    s.resize(got);
    return s;
  }

  testing::TempDir tmp_{"dokfs-"};
  std::string dir_ = tmp_.str();
  std::unique_ptr<FileSystem> fs_ = make_posix_file_system(dir_);
};

TEST_F(FileSystemTest, CreateWriteReadTruncate) {
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_->create("a.dbf", &f), os::kOk);
  ASSERT_EQ(f->write_at(0, "hello", 5), os::kOk);
  ASSERT_EQ(f->write_at(8, "xy", 2), os::kOk);  // a gap reads as zero bytes
  EXPECT_EQ(read_all(*f), std::string("hello\0\0\0xy", 10));

  char buf[4];
  size_t got = 99;
  EXPECT_EQ(f->read_at(9, buf, 4, &got), os::kOk);  // short only at end of file
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(f->read_at(50, buf, 4, &got), os::kOk);
  EXPECT_EQ(got, 0u);

  // Sequential reads keep their own position, untouched by read_at and write_at.
  EXPECT_EQ(f->read(buf, 3, &got), os::kOk);
  EXPECT_EQ(std::string(buf, got), "hel");
  EXPECT_EQ(f->read(buf, 4, &got), os::kOk);
  EXPECT_EQ(std::string(buf, got), std::string("lo\0\0", 4));

  EXPECT_EQ(f->truncate(3), os::kOk);
  EXPECT_EQ(f->flush(), os::kOk);
  EXPECT_EQ(read_all(*f), "hel");
  EXPECT_EQ(f->close(), os::kOk);
  EXPECT_EQ(f->close(), os::kInvalidHandle);
  EXPECT_EQ(f->write_at(0, "x", 1), os::kInvalidHandle);
  EXPECT_EQ(f->read_at(0, buf, 1, &got), os::kInvalidHandle);
  EXPECT_EQ(get("a.dbf"), "hel");
  EXPECT_TRUE(fs_->exists("a.dbf"));
  EXPECT_FALSE(fs_->exists("b.dbf"));
  EXPECT_FALSE(fs_->exists(""));
}

TEST_F(FileSystemTest, CreateTruncatesExistingAndCreateNewRefusesIt) {
  put("t.dbf", "old contents");
  std::unique_ptr<File> f;
  EXPECT_EQ(fs_->create_new("t.dbf", OpenMode::kExclusiveReadWrite, &f), os::kFileExists);
  EXPECT_EQ(f, nullptr);
  ASSERT_EQ(fs_->create("t.dbf", &f), os::kOk);
  EXPECT_EQ(read_all(*f), "");
  f.reset();
  ASSERT_EQ(fs_->create_new("n.log", OpenMode::kSharedReadWrite, &f), os::kOk);
  EXPECT_EQ(f->write_at(0, "ab", 2), os::kOk);
  f.reset();  // the destructor closes
  EXPECT_EQ(get("n.log"), "ab");
}

TEST_F(FileSystemTest, MissingFilesAndPaths) {
  put("plain", "x");
  std::unique_ptr<File> f;
  EXPECT_EQ(fs_->open("none.dbf", OpenMode::kSharedReadOnly, &f), os::kFileNotFound);
  EXPECT_EQ(fs_->open("none.dbf", OpenMode::kExclusiveReadWrite, &f), os::kFileNotFound);
  EXPECT_EQ(fs_->open("", OpenMode::kSharedReadOnly, &f), os::kFileNotFound);
  EXPECT_EQ(fs_->open("plain/x", OpenMode::kSharedReadOnly, &f), os::kPathNotFound);
  EXPECT_EQ(fs_->open(std::string(300, 'n'), OpenMode::kSharedReadOnly, &f), os::kNameTooLong);
  EXPECT_EQ(fs_->erase("none.dbf"), os::kFileNotFound);
  EXPECT_EQ(f, nullptr);
}

// Which second open is allowed while a first one is held: only shared beside shared.
TEST_F(FileSystemTest, LocksBetweenOpensOfOneProcess) {
  put("dok.dbf", "data");
  struct Case {
    OpenMode first, second;
    int expected;
  };
  const OpenMode ex = OpenMode::kExclusiveReadWrite, ro = OpenMode::kSharedReadOnly,
                 rw = OpenMode::kSharedReadWrite;
  const Case cases[] = {
      {ex, ex, os::kSharingViolation},
      {ex, ro, os::kSharingViolation},
      {ex, rw, os::kSharingViolation},
      {ro, ex, os::kSharingViolation},
      {rw, ex, os::kSharingViolation},
      {ro, ro, os::kOk},
      {ro, rw, os::kOk},
      {rw, rw, os::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.first) << " then " << static_cast<int>(c.second));
    std::unique_ptr<File> a, b;
    ASSERT_EQ(fs_->open("dok.dbf", c.first, &a), os::kOk);
    EXPECT_EQ(fs_->open("dok.dbf", c.second, &b), c.expected);
    EXPECT_EQ(b != nullptr, c.expected == os::kOk);
  }
  // A refused create leaves the held file's contents alone, and close releases the lock.
  std::unique_ptr<File> held, other;
  ASSERT_EQ(fs_->open("dok.dbf", ex, &held), os::kOk);
  EXPECT_EQ(fs_->create("dok.dbf", &other), os::kSharingViolation);
  EXPECT_EQ(fs_->erase("dok.dbf"), os::kSharingViolation);
  EXPECT_EQ(get("dok.dbf"), "data");
  EXPECT_EQ(held->close(), os::kOk);
  EXPECT_EQ(fs_->open("dok.dbf", ex, &other), os::kOk);
}

TEST_F(FileSystemTest, ReadOnlyFileCanBeReadButNotWrittenReplacedOrErased) {
  put("ro.ini", "keep");
  ASSERT_EQ(::chmod((dir_ + "/ro.ini").c_str(), 0444), 0);
  std::unique_ptr<File> f;
  EXPECT_EQ(fs_->open("ro.ini", OpenMode::kExclusiveReadWrite, &f), os::kSharingViolation);
  EXPECT_EQ(fs_->open("ro.ini", OpenMode::kSharedReadWrite, &f), os::kSharingViolation);
  EXPECT_EQ(fs_->create("ro.ini", &f), os::kSharingViolation);
  EXPECT_EQ(fs_->erase("ro.ini"), os::kSharingViolation);
  ASSERT_EQ(fs_->open("ro.ini", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "keep");
  EXPECT_NE(f->write_at(0, "x", 1), os::kOk);
  EXPECT_EQ(get("ro.ini"), "keep");
}

TEST_F(FileSystemTest, OnlyRegularFilesAreOpenedCreatedOrErased) {
  // A device read for ever, a FIFO waits for a writer: each is refused before a byte is read,
  // also behind a link. A link to a regular file is that file.
  stdfs::create_directory(dir_ + "/sub");
  ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0644), 0);
  stdfs::create_symlink("/dev/zero", dir_ + "/zero.dbt");
  stdfs::create_symlink("/dev/null", dir_ + "/null.mem");
  stdfs::create_symlink(dir_ + "/pipe", dir_ + "/pipe.txt");
  std::unique_ptr<File> f;
  for (const char* name : {"sub", "pipe", "zero.dbt", "null.mem", "pipe.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs_->open(name, OpenMode::kSharedReadOnly, &f), os::kNotARegularFile);
    EXPECT_EQ(fs_->open(name, OpenMode::kExclusiveReadWrite, &f), os::kNotARegularFile);
    EXPECT_EQ(fs_->open(name, OpenMode::kSharedReadWrite, &f), os::kNotARegularFile);
    EXPECT_EQ(fs_->create(name, &f), os::kNotARegularFile);
    EXPECT_EQ(f, nullptr);
  }
  EXPECT_EQ(fs_->erase("sub"), os::kNotARegularFile);
  EXPECT_EQ(fs_->erase("pipe"), os::kNotARegularFile);
  EXPECT_TRUE(stdfs::is_directory(dir_ + "/sub"));
  EXPECT_TRUE(stdfs::is_fifo(dir_ + "/pipe"));
  EXPECT_EQ(fs_->erase("zero.dbt"), os::kOk);  // the link goes, /dev/zero stays
  EXPECT_TRUE(stdfs::exists("/dev/zero"));

  put("real.txt", "abc");
  stdfs::create_symlink("real.txt", dir_ + "/link.txt");
  ASSERT_EQ(fs_->open("link.txt", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "abc");
}

TEST_F(FileSystemTest, HoldingTheDirectoryKeepsASecondHolderOut) {
  std::unique_ptr<File> first, second;
  ASSERT_EQ(fs_->hold_directory("", &first), os::kOk);
  ASSERT_NE(first, nullptr);
  auto other = make_posix_file_system(dir_);  // another run in the same directory
  EXPECT_EQ(other->hold_directory("", &second), os::kSharingViolation);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(first->close(), os::kOk);  // as when the first run ends
  EXPECT_EQ(other->hold_directory("", &second), os::kOk);
  second.reset();

  // A run that is killed while it holds the directory leaves nothing that blocks the next.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<File> mine;
    const char ok = make_posix_file_system(dir_)->hold_directory("", &mine) == os::kOk ? 1 : 0;
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(other->hold_directory("", &second), os::kSharingViolation);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(other->hold_directory("", &second), os::kOk);
  std::vector<DirEntry> entries;
  ASSERT_EQ(fs_->list("", &entries), os::kOk);
  EXPECT_TRUE(entries.empty());  // nothing was created for it
}

TEST_F(FileSystemTest, EraseRemovesTheFile) {
  put("strukt.dbf", "x");
  EXPECT_EQ(fs_->erase("strukt.dbf"), os::kOk);
  EXPECT_FALSE(fs_->exists("strukt.dbf"));
  EXPECT_EQ(fs_->erase("strukt.dbf"), os::kFileNotFound);
}

// A directory's sync answers for the directory it names: the base, one below it, or none there.
TEST_F(FileSystemTest, DirectorySyncNamesTheDirectory) {
  std::filesystem::create_directory(std::filesystem::path(dir_) / "sub");
  put("plain", "x");
  const struct {
    const char* dir;
    int expected;
  } cases[] = {{"", os::kOk},
               {"sub", os::kOk},
               {"missing", os::kFileNotFound},
               {"plain", os::kPathNotFound}};
  for (const auto& c : cases) EXPECT_EQ(fs_->sync_directory(c.dir), c.expected) << c.dir;
  EXPECT_EQ(fs_->sync_directory_of("sub/dok.jnl"), os::kOk);
  EXPECT_EQ(fs_->sync_directory_of("missing/dok.jnl"), os::kFileNotFound);
}

// rename replaces the target in one step, the renamed file's open handle writing on under the
// new name; a target that is read-only, held open by someone, or a directory stays as it was.
TEST_F(FileSystemTest, RenameReplacesTheTargetUnlessItIsProtected) {
  put("DOK.NTX", "old");
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_->create("dok.ntx.tmp", &f), os::kOk);
  ASSERT_EQ(f->write_at(0, "new", 3), os::kOk);
  ASSERT_EQ(fs_->rename("dok.ntx.tmp", "dok.ntx"), os::kOk);  // the existing entry, any case
  EXPECT_FALSE(fs_->exists("dok.ntx.tmp"));
  ASSERT_EQ(f->write_at(3, "er", 2), os::kOk);
  EXPECT_EQ(get("DOK.NTX"), "newer");
  EXPECT_FALSE(stdfs::exists(dir_ + "/dok.ntx")) << "no twin of another letter case";

  put("a.tmp", "a");
  EXPECT_EQ(fs_->rename("a.tmp", "DOK.NTX"), os::kSharingViolation) << "held open by f";
  f.reset();
  ASSERT_EQ(::chmod((dir_ + "/DOK.NTX").c_str(), 0444), 0);
  EXPECT_EQ(fs_->rename("a.tmp", "DOK.NTX"), os::kSharingViolation) << "read-only";
  stdfs::create_directory(dir_ + "/sub");
  EXPECT_EQ(fs_->rename("a.tmp", "sub"), os::kSharingViolation);
  EXPECT_EQ(get("DOK.NTX"), "newer");
  EXPECT_EQ(get("a.tmp"), "a");
  EXPECT_EQ(fs_->rename("missing", "b"), os::kFileNotFound);
}

TEST_F(FileSystemTest, ListReportsKindsAndSizesWithoutFollowingLinks) {
  put("imp.txt", "12345");
  put(".hidden", "");
  stdfs::create_directory(dir_ + "/sub");
  put("sub/inner.txt", "x");
  stdfs::create_directory_symlink(dir_ + "/sub", dir_ + "/dirlink");
  stdfs::create_symlink(dir_ + "/imp.txt", dir_ + "/filelink");

  std::vector<DirEntry> entries;
  ASSERT_EQ(fs_->list("", &entries), os::kOk);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  struct Want {
    const char* name;
    bool regular, directory, hidden;
    uint64_t size;
  };
  const Want want[] = {
      {".hidden", true, false, true, 0},    {"dirlink", false, false, false, 0},
      {"filelink", false, false, false, 0}, {"imp.txt", true, false, false, 5},
      {"sub", false, true, false, 0},
  };
  ASSERT_EQ(entries.size(), std::size(want));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(entries[i].name, want[i].name);
    EXPECT_EQ(entries[i].regular, want[i].regular);
    EXPECT_EQ(entries[i].directory, want[i].directory);
    EXPECT_EQ(entries[i].hidden, want[i].hidden);
    EXPECT_EQ(entries[i].size, want[i].size);
  }
  ASSERT_EQ(fs_->list("sub", &entries), os::kOk);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "inner.txt");
  EXPECT_EQ(fs_->list("nowhere", &entries), os::kFileNotFound);
}

TEST_F(FileSystemTest, NamesMatchWhateverTheirLetterCase) {
  put("DOK.DBF", "upper");
  EXPECT_TRUE(fs_->exists("dok.dbf"));
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_->open("dok.dbf", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "upper");
  f.reset();
  EXPECT_EQ(fs_->create_new("Dok.Dbf", OpenMode::kSharedReadWrite, &f), os::kFileExists);

  // Creating reuses the entry rather than adding a second file beside it.
  ASSERT_EQ(fs_->create("dok.dbf", &f), os::kOk);
  ASSERT_EQ(f->write_at(0, "new", 3), os::kOk);
  f.reset();
  EXPECT_EQ(get("DOK.DBF"), "new");
  EXPECT_FALSE(stdfs::exists(dir_ + "/dok.dbf"));

  // The exact name wins over a name that differs in case only.
  put("dok.dbf", "exact");
  ASSERT_EQ(fs_->open("dok.dbf", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "exact");
  f.reset();

  ASSERT_EQ(fs_->erase("DOK.DBF"), os::kOk);
  ASSERT_EQ(fs_->erase("DOK.DBF"), os::kOk);  // now the lower-case one
  EXPECT_FALSE(fs_->exists("dok.dbf"));
  EXPECT_EQ(fs_->erase("dok.dbf"), os::kFileNotFound);

  // Only ASCII letters fold; other bytes must match exactly.
  put("GR\xC3\x9c\xC3\x9f"
      "E.TXT",
      "x");
  EXPECT_TRUE(
      fs_->exists("gr\xC3\x9c\xC3\x9f"
                  "e.txt"));
  EXPECT_FALSE(
      fs_->exists("gr\xC3\xbc\xC3\x9f"
                  "e.txt"));
}

// A name found as spelt is looked up once (the log is opened for every line), yet what other
// programs do to the directory meanwhile is seen: a file that went is looked up afresh, and
// creating never adds a twin beside an entry of another case.
TEST_F(FileSystemTest, ANameFoundOnceIsLookedUpAgainWhenItsFileGoes) {
  put("run.log", "exact");
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_->open("run.log", OpenMode::kSharedReadWrite, &f), os::kOk);
  uint64_t size = 0;
  ASSERT_EQ(f->size(&size), os::kOk);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(f->write_at(size, "+", 1), os::kOk);
  ASSERT_EQ(f->size(&size), os::kOk);
  EXPECT_EQ(size, 6u);  // after a write the size is the file's, not the one the open saw
  f.reset();

  stdfs::remove(dir_ + "/run.log");
  put("RUN.LOG", "upper");
  EXPECT_TRUE(fs_->exists("run.log"));
  ASSERT_EQ(fs_->open("run.log", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "upper");
  f.reset();

  stdfs::remove(dir_ + "/RUN.LOG");
  put("run.log", "again");
  ASSERT_EQ(fs_->open("run.log", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "again");
  f.reset();
  stdfs::remove(dir_ + "/run.log");
  put("Run.Log", "other");
  ASSERT_EQ(fs_->create("run.log", &f), os::kOk);
  f.reset();
  EXPECT_EQ(get("Run.Log"), "");
  EXPECT_FALSE(stdfs::exists(dir_ + "/run.log"));

  stdfs::remove(dir_ + "/Run.Log");
  EXPECT_FALSE(fs_->exists("run.log"));
  EXPECT_EQ(fs_->open("run.log", OpenMode::kSharedReadOnly, &f), os::kFileNotFound);
}

TEST_F(FileSystemTest, TwoTablesThatDifferInCaseNeverLendEachOtherTheirFiles) {
  // Ours in lower case (without index), another table's set in upper case beside it.
  for (const char* n : {"dok.dbf", "dok.dbt", "DOK.DBF", "DOK.DBT", "DOK.NTX"}) put(n, n);
  std::unique_ptr<File> f;
  EXPECT_FALSE(fs_->exists("dok.ntx"));
  EXPECT_EQ(fs_->open("dok.ntx", OpenMode::kSharedReadOnly, &f), os::kFileNotFound);
  ASSERT_EQ(fs_->create("dok.ntx", &f), os::kOk);  // a file of our own, not over theirs
  f.reset();
  EXPECT_EQ(get("dok.ntx"), "");
  EXPECT_EQ(get("DOK.NTX"), "DOK.NTX");
  // Their index name finds their index; each table its own memo file.
  ASSERT_EQ(fs_->open("DOK.ntx", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "DOK.NTX");
  ASSERT_EQ(fs_->open("Dok.dbt", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "DOK.DBT");  // no table "Dok": the first match in byte order

  // A table found under another case (DOK.DBF for dok.dbf) takes its own memo file, not a
  // stray one of the exact name.
  stdfs::remove(dir_ + "/dok.dbf");
  ASSERT_EQ(fs_->open("dok.dbt", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "DOK.DBT");
  stdfs::remove(dir_ + "/DOK.DBT");
  ASSERT_EQ(fs_->open("dok.dbt", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "dok.dbt");  // the only memo file there is
  put("dok.dbf", "dok.dbf");

  // With no second table, files of the one set are found whatever their case.
  stdfs::remove(dir_ + "/DOK.DBF");
  stdfs::remove(dir_ + "/dok.ntx");
  EXPECT_TRUE(fs_->exists("dok.ntx"));
  ASSERT_EQ(fs_->open("dok.ntx", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "DOK.NTX");
}

TEST_F(FileSystemTest, RelativeNamesFollowBaseDirAbsoluteNamesDoNot) {
  put("a.txt", "base");
  std::unique_ptr<File> f;
  ASSERT_EQ(fs_->open("a.txt", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "base");
  auto other = make_posix_file_system("/nonexistent-dir");
  ASSERT_EQ(other->open(dir_ + "/a.txt", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(read_all(*f), "base");
}

TEST_F(FileSystemTest, WriteErrorsComeBackAsOsCodes) {
  // (Devices such as /dev/full are not opened at all; the mapping is what counts.)
  EXPECT_EQ(os_code_from_errno(ENOSPC, true), os::kDiskFull);
  EXPECT_EQ(os_code_from_errno(EDQUOT, true), os::kDiskFull);
  EXPECT_EQ(os_code_from_errno(EIO, true), os::kWriteFault);
  EXPECT_EQ(os_code_from_errno(EIO, false), os::kReadFault);
  EXPECT_EQ(os_code_from_errno(EXDEV), os::kGeneralFailure);
}

// --- the fault-injecting wrapper ---

class FaultInjectionTest : public FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    inj_ = std::make_unique<FaultInjectingFileSystem>(*fs_);
  }
  std::unique_ptr<File> open_rw(const std::string& name) {
    std::unique_ptr<File> f;
    EXPECT_EQ(inj_->create(name, &f), os::kOk);
    return f;
  }
  std::unique_ptr<FaultInjectingFileSystem> inj_;
};

TEST_F(FaultInjectionTest, RefuseOpenNthOrEveryOpenOfOneName) {
  put("dok.dbf", "x");
  std::unique_ptr<File> f;
  inj_->refuse_open("dok.dbf", 2, os::kSharingViolation);
  inj_->refuse_open("dok.ntx", 0, os::kFileNotFound);
  EXPECT_EQ(inj_->open("dok.dbf", OpenMode::kSharedReadOnly, &f), os::kOk);
  // No rule for this spelling: the open goes through, and the disk matches it whatever its case.
  EXPECT_EQ(inj_->open("DOK.DBF", OpenMode::kSharedReadOnly, &f), os::kOk);
  EXPECT_EQ(inj_->open("dok.dbf", OpenMode::kSharedReadOnly, &f), os::kSharingViolation);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(inj_->open("dok.dbf", OpenMode::kSharedReadOnly, &f), os::kOk);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(inj_->create("dok.ntx", &f), os::kFileNotFound);
    EXPECT_EQ(inj_->create_new("dok.ntx", OpenMode::kExclusiveReadWrite, &f), os::kFileNotFound);
  }
  EXPECT_FALSE(inj_->exists("dok.ntx"));
  EXPECT_EQ(inj_->opens(), 10);
}

TEST_F(FaultInjectionTest, ShortWriteWritesHalfOfTheNthWrite) {
  auto f = open_rw("a");
  inj_->short_write(2);
  EXPECT_EQ(f->write_at(0, "1234", 4), os::kOk);
  EXPECT_EQ(f->write_at(4, "abcdef", 6), os::kDiskFull);
  EXPECT_EQ(f->write_at(10, "Z", 1), os::kOk);
  EXPECT_EQ(get("a"), std::string("1234abc\0\0\0Z", 11));
  EXPECT_EQ(inj_->writes(), 3);
}

TEST_F(FaultInjectionTest, FailReadCountsBothKindsOfRead) {
  put("in.txt", "line");
  std::unique_ptr<File> f;
  ASSERT_EQ(inj_->open("in.txt", OpenMode::kSharedReadOnly, &f), os::kOk);
  inj_->fail_read(2);
  inj_->fail_read(3, os::kGeneralFailure);
  char buf[8];
  size_t got = 0;
  EXPECT_EQ(f->read_at(0, buf, 2, &got), os::kOk);
  EXPECT_EQ(f->read(buf, 2, &got), os::kReadFault);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(f->read_at(0, buf, 2, &got), os::kGeneralFailure);
  EXPECT_EQ(f->read(buf, 8, &got), os::kOk);  // the failed read did not move the position
  EXPECT_EQ(std::string(buf, got), "line");
}

TEST_F(FaultInjectionTest, DiskFullBudgetSpansFiles) {
  auto a = open_rw("a");
  auto b = open_rw("b");
  inj_->disk_full_after(6);
  EXPECT_EQ(a->write_at(0, "1234", 4), os::kOk);
  EXPECT_EQ(b->write_at(0, "5678", 4), os::kDiskFull);
  EXPECT_EQ(b->write_at(2, "9", 1), os::kDiskFull);
  EXPECT_EQ(get("a"), "1234");
  EXPECT_EQ(get("b"), "56");
  EXPECT_EQ(inj_->bytes_written(), 6u);
}

// The fault-loop pattern: fail operation n for n = 1, 2, ... until a run goes through clean;
// each counted operation kind is hit exactly once, with the injected code.
TEST_F(FaultInjectionTest, FailOperationLoopHitsEveryOperationOnce) {
  auto scenario = [&](std::vector<int>* codes) {
    std::unique_ptr<File> f;
    char buf[4];
    size_t got = 0;
    codes->push_back(inj_->create("s.dbf", &f));
    if (!f) return;
    codes->push_back(f->write_at(0, "abcd", 4));
    codes->push_back(f->read_at(0, buf, 4, &got));
    codes->push_back(f->read(buf, 4, &got));
    codes->push_back(f->truncate(2));
    codes->push_back(f->flush());
    f.reset();
    codes->push_back(inj_->open("s.dbf", OpenMode::kSharedReadOnly, &f));
    f.reset();
    codes->push_back(inj_->erase("s.dbf"));
  };
  std::vector<int> clean;
  scenario(&clean);
  const int total = inj_->operations();
  EXPECT_EQ(total, 8);
  EXPECT_EQ(clean, std::vector<int>(8, os::kOk));

  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    inj_->reset_counters();
    inj_->fail_operation(n, os::kWriteFault);
    std::vector<int> codes;
    scenario(&codes);
    if (n > inj_->operations()) break;
    const int failed = static_cast<int>(std::count(codes.begin(), codes.end(), os::kWriteFault));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(codes[n - 1], os::kWriteFault);
    if (n == 1) {
      EXPECT_FALSE(inj_->exists("s.dbf"));
    }
  }
  inj_->reset_counters();
  std::unique_ptr<File> f;
  EXPECT_EQ(inj_->create("s.dbf", &f), os::kOk);  // reset dropped the rule
}

}  // namespace
}  // namespace dok
