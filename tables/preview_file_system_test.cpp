#include "tables/preview_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fs/native_file_system.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

using testing::read_file;
using testing::write_file;

// A directory with a table's three files (memo and index larger than one copy chunk, so the
// copy goes in pieces) and the disk over it.
class PreviewDir {
 public:
  PreviewDir() {
    write_file(dir_ / "dok.dbf", dbf_);
    write_file(dir_ / "dok.dbt", dbt_);
    write_file(dir_ / "dok.ntx", ntx_);
  }
  FileSystem& disk() { return *disk_; }
  std::string file(const std::string& name) const { return read_file(dir_ / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  // The three originals as they were written.
  void expect_originals() const {
    EXPECT_EQ(file("dok.dbf"), dbf_);
    EXPECT_EQ(file("dok.dbt"), dbt_);
    EXPECT_EQ(file("dok.ntx"), ntx_);
  }
  // No copy of any kind is left.
  void expect_no_copies() const {
    for (const char* ext : {".dbf", ".dbt", ".ntx", ".ntx.tmp"})
      EXPECT_FALSE(exists(std::string("dok.preview") + ext)) << ext;
  }
  testing::TempDir dir_{"dok-preview-"};
  std::unique_ptr<FileSystem> disk_ = make_native_file_system(dir_.str());
  const std::string dbf_ = std::string("\x03table") + std::string(100, 'r');
  const std::string dbt_ = std::string(3 << 19, 'm') + "end";  // 1.5 MiB
  const std::string ntx_ = std::string((2 << 20) + 7, 'i');    // two chunks and a bit
};

// What a file holds, read through fs.
std::string read_through(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> f;
  if (fs.open(name, OpenMode::kSharedReadOnly, &f) != os::kOk) return "<missing>";
  uint64_t size = 0;
  EXPECT_EQ(f->size(&size), os::kOk);
  std::string bytes(size, '\0');
  size_t got = 0;
  EXPECT_EQ(f->read_at(0, bytes.data(), bytes.size(), &got), os::kOk);
  bytes.resize(got);
  return bytes;
}

TEST(PreviewFileSystem, TheRunWorksOnCopiesWhileTheOriginalsStayAsTheyWereAndHeld) {
  PreviewDir d;
  PreviewFileSystem preview(d.disk());
  EXPECT_EQ(preview.copy_name("dok", ".dbf"), "dok.preview.dbf");
  PreviewProblem problem;
  ASSERT_TRUE(preview.begin("dok", &problem));
  EXPECT_TRUE(preview.previewing());
  // Copies whole, and every name of the table (any case) reads its copy.
  EXPECT_EQ(d.file("dok.preview.dbf"), d.dbf_);
  EXPECT_EQ(d.file("dok.preview.dbt"), d.dbt_);
  EXPECT_EQ(d.file("dok.preview.ntx"), d.ntx_);
  {
    std::unique_ptr<File> f;
    ASSERT_EQ(preview.open("DOK.DBF", OpenMode::kExclusiveReadWrite, &f), os::kOk);
    ASSERT_EQ(f->write_at(0, "X", 1), os::kOk);
    ASSERT_EQ(f->truncate(10), os::kOk);
  }
  EXPECT_EQ(read_through(preview, "dok.dbf"), "Xtable" + std::string(4, 'r'));
  // The index built afresh: made under its temporary name and renamed over the index.
  {
    std::unique_ptr<File> f;
    ASSERT_EQ(preview.create("dok.ntx.tmp", &f), os::kOk);
    ASSERT_EQ(f->write_at(0, "new", 3), os::kOk);
  }
  EXPECT_TRUE(d.exists("dok.preview.ntx.tmp"));
  ASSERT_EQ(preview.rename("dok.ntx.tmp", "dok.ntx"), os::kOk);
  EXPECT_EQ(read_through(preview, "Dok.Ntx"), "new");
  ASSERT_EQ(preview.erase("dok.dbt"), os::kOk);
  EXPECT_FALSE(preview.exists("dok.dbt"));
  // Other names pass through.
  ASSERT_EQ(preview.append("vestrin.log", "line", 4), os::kOk);
  EXPECT_EQ(d.file("vestrin.log"), "line");

  d.expect_originals();
  // Nobody else may change the originals meanwhile.
  std::unique_ptr<File> other;
  EXPECT_EQ(d.disk().open("dok.dbf", OpenMode::kExclusiveReadWrite, &other), os::kSharingViolation);
  EXPECT_EQ(d.disk().open("dok.ntx", OpenMode::kSharedReadOnly, &other), os::kSharingViolation);

  preview.end();
  EXPECT_FALSE(preview.previewing());
  d.expect_no_copies();
  d.expect_originals();
  EXPECT_EQ(read_through(preview, "dok.dbf"), d.dbf_);  // the names are the tables' again
  EXPECT_EQ(d.disk().open("dok.dbf", OpenMode::kExclusiveReadWrite, &other), os::kOk);
}

// A table without memo or index: stale copies a killed preview left of them are not taken for
// its files, and what the run makes of them goes with the end; so does a whole preview when the
// file system goes.
TEST(PreviewFileSystem, StaleCopiesAreReplacedAndTheDestructorEndsThePreview) {
  PreviewDir d;
  std::filesystem::remove(d.dir_ / "dok.dbt");
  std::filesystem::remove(d.dir_ / "dok.ntx");
  write_file(d.dir_ / "dok.preview.dbf", "stale");
  write_file(d.dir_ / "dok.preview.ntx", "stale");
  write_file(d.dir_ / "dok.preview.ntx.tmp", "stale");
  {
    PreviewFileSystem preview(d.disk());
    PreviewProblem problem;
    ASSERT_TRUE(preview.begin("dok", &problem));
    EXPECT_EQ(d.file("dok.preview.dbf"), d.dbf_);
    EXPECT_FALSE(preview.exists("dok.ntx"));
    EXPECT_FALSE(preview.exists("dok.ntx.tmp"));
    std::unique_ptr<File> f;
    ASSERT_EQ(preview.create("dok.ntx", &f), os::kOk);
    f.reset();
    EXPECT_FALSE(d.exists("dok.ntx"));
    EXPECT_TRUE(d.exists("dok.preview.ntx"));
  }
  d.expect_no_copies();
  EXPECT_FALSE(d.exists("dok.ntx"));
  EXPECT_FALSE(d.exists("dok.dbt"));
  EXPECT_EQ(d.file("dok.dbf"), d.dbf_);
}

// A begin that fails names the file and leaves nothing behind: no copy, nothing held, names
// passed through as before.
TEST(PreviewFileSystem, ABeginThatFailsNamesTheFileAndLeavesNothing) {
  struct Case {
    const char* what;
    const char* refused;  // the name whose open or create fails
    bool original;
  };
  const Case cases[] = {
      {"memo held by another program", "dok.dbt", true},
      {"copy of the index not made", "dok.preview.ntx", false},
      {"copy of the table not made", "dok.preview.dbf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PreviewDir d;
    FaultInjectingFileSystem faulty(d.disk());
    faulty.refuse_open(c.refused, 1, os::kSharingViolation);
    PreviewFileSystem preview(faulty);
    PreviewProblem problem;
    EXPECT_FALSE(preview.begin("dok", &problem));
    EXPECT_EQ(problem.file, c.refused);
    EXPECT_EQ(problem.os_code, os::kSharingViolation);
    EXPECT_EQ(problem.original, c.original);
    EXPECT_FALSE(preview.previewing());
    d.expect_no_copies();
    d.expect_originals();
    std::unique_ptr<File> f;
    EXPECT_EQ(d.disk().open("dok.dbf", OpenMode::kExclusiveReadWrite, &f), os::kOk);
    f.reset();
    EXPECT_EQ(read_through(preview, "dok.dbf"), d.dbf_);
  }
  // A copy cut short by a full disk.
  PreviewDir d;
  FaultInjectingFileSystem faulty(d.disk());
  faulty.disk_full_after(d.dbf_.size() + 1000);
  PreviewFileSystem preview(faulty);
  PreviewProblem problem;
  EXPECT_FALSE(preview.begin("dok", &problem));
  EXPECT_EQ(problem.file, "dok.preview.dbt");
  EXPECT_EQ(problem.os_code, os::kDiskFull);
  d.expect_no_copies();
  d.expect_originals();
}

}  // namespace
}  // namespace dok

namespace dok {
namespace {

// The copies gather what the run writes in memory: random writes (adjacent, overlapping, over
// several gathered runs, beyond the end), truncates and reopens read back as a plain file would
// hold them, and a closed copy holds them on the disk.
TEST(PreviewFileSystem, WritesGatheredInMemoryReadBackAsTheFileWouldHoldThem) {
  PreviewDir d;
  PreviewFileSystem preview(d.disk());
  PreviewProblem problem;
  ASSERT_TRUE(preview.begin("dok", &problem));
  std::string model = d.dbf_;
  uint32_t seed = 7;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  std::unique_ptr<File> f;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    if (!f) {
      ASSERT_EQ(preview.open("dok.dbf", OpenMode::kExclusiveReadWrite, &f), os::kOk);
    }
    const uint32_t what = next(100);
    if (what < 70) {
      const uint64_t at = next(static_cast<uint32_t>(model.size()) + 40);
      const std::string bytes(1 + next(30), static_cast<char>('a' + next(26)));
      ASSERT_EQ(f->write_at(at, bytes.data(), bytes.size()), os::kOk);
      if (model.size() < at + bytes.size()) model.resize(at + bytes.size(), '\0');
      model.replace(at, bytes.size(), bytes);
    } else if (what < 90) {
      const uint64_t at = next(static_cast<uint32_t>(model.size()) + 10);
      std::string got(next(80), '?');
      size_t n = 0;
      ASSERT_EQ(f->read_at(at, got.data(), got.size(), &n), os::kOk);
      const std::string expected = at < model.size() ? model.substr(at, got.size()) : "";
      got.resize(n);
      EXPECT_EQ(got, expected);
      uint64_t size = 0;
      ASSERT_EQ(f->size(&size), os::kOk);
      EXPECT_EQ(size, model.size());
    } else if (what < 95) {
      const uint64_t length = next(static_cast<uint32_t>(model.size()) + 20);
      ASSERT_EQ(f->truncate(length), os::kOk);
      model.resize(length, '\0');
    } else {
      ASSERT_EQ(f->close(), os::kOk);
      f.reset();
      EXPECT_EQ(d.file("dok.preview.dbf"), model);
    }
  }
  f.reset();
  EXPECT_EQ(read_through(preview, "dok.dbf"), model);
  preview.end();
  EXPECT_EQ(d.file("dok.dbf"), d.dbf_);
}

}  // namespace
}  // namespace dok
