// What the terminal shows during a run, frame by frame: the screens the steps put up reach the
// terminal before the work they announce, progress lines show on slow steps and are gone before
// the end prompt. The console's clock is driven by the test: "slow" is a clock that jumps.
#include <gtest/gtest.h>

#include "tables/dbf.h"
#include "testing/run_fixture.h"

namespace dok {
namespace {

void make_dok_table(FileSystem& disk) {
  make_small_dok_table(disk, {});
}

std::string row(const ScreenGrid& g, int r) {
  std::string s = dump_text(g, r, r);
  s.pop_back();
  return s;
}

// A run over four announcements (two known DOKs, two new) without an index, every frame the
// terminal shows kept, and the frames shown by the time dok.ntx was created.
struct ScreensOfARun {
  explicit ScreensOfARun(int64_t clock_step_ms, bool english = true) {
    {
      auto disk = make_native_file_system(f.dir().string());
      make_dok_table(*disk);
    }
    f.write_file("in.txt",
                 "A01;x;DL2NEW;;;A99\r\nZ09;neu;DL3NEW;;;Z01\r\nB02;y;DL1OLD;;;B01\r\n"
                 "Y08;neu;DL4NEW;;;Y01\r\n");
    f.run().input = "in.txt";
    f.run().settings.english = english;
    f.con().set_clock([this, clock_step_ms] { return now += clock_step_ms; });
    f.term().on_present([this](const ScreenGrid& g) { frames.push_back(g); });
    f.fs().watch_opens([this](const std::string& name) {
      if (name == "dok.ntx" && frames_at_index_create < 0)
        frames_at_index_create = static_cast<int>(frames.size());
    });
    // What the chooser left on the screen.
    f.con().write_text(3, 23, "chosen.txt");
    f.term().type({'x'});
    merge_pass(f.run(), staging_pass(f.run()).value());
    frames_after_merge = frames.size();
    run_summary(f.run());
  }

  // The frames whose bottom row begins with text.
  int frames_with_bottom(const std::string& text) const {
    int n = 0;
    for (const ScreenGrid& g : frames) n += row(g, 24).rfind(text, 0) == 0 ? 1 : 0;
    return n;
  }

  RunFixture f;
  int64_t now = 0;
  std::vector<ScreenGrid> frames;
  int frames_at_index_create = -1;
  size_t frames_after_merge = 0;
};

TEST(RunScreens, SlowStepsShowEachScreenBeforeTheWorkAndProgressWhileItRuns) {
  ScreensOfARun run(1000);  // every look at the clock finds a second gone
  ASSERT_TRUE(run.f.faults().faults.empty());
  ASSERT_FALSE(run.frames.empty());
  // The cleared screen is the first thing shown after the choice.
  EXPECT_EQ(dump_text(run.frames.front()), std::string(25, '\n'));
  // The index message is on the terminal before the index file is even created.
  ASSERT_GT(run.frames_at_index_create, 0);
  const ScreenGrid& before_index = run.frames[static_cast<size_t>(run.frames_at_index_create) - 1];
  EXPECT_EQ(row(before_index, 22), ".. create DOK.ntx");
  // Progress of each slow step, with its counts.
  EXPECT_GT(run.frames_with_bottom(" Splitting input lines  1/4  ["), 0);
  EXPECT_GT(run.frames_with_bottom(" Building index DOK.ntx  2/3  ["), 0);
  EXPECT_GT(run.frames_with_bottom(" Merging announcements  4/4  ["), 0);
  // Gone when the merge is over; the index message stays.
  const ScreenGrid& after_merge = run.frames[run.frames_after_merge - 1];
  EXPECT_EQ(row(after_merge, 24), "");
  EXPECT_EQ(row(after_merge, 22), ".. create DOK.ntx");
  // The final screen is exactly the held end screen: nothing of the progress is left.
  ASSERT_TRUE(run.f.term().shown().has_value());
  // The counts stand above the prompt: a console window that closes with the key must not take
  // the result with it.
  EXPECT_EQ(dump_text(*run.f.term().shown(), 0, 24),
            "\n"
            "  Records read:       4\n"
            "  Already there:      2\n"
            "  New records:        2\n"
            "  Call signs updated: 1\n"
            "  Memos updated:      2\n"
            "  Log file:           vestrin.log\n" +
                std::string(15, '\n') + ".. create DOK.ntx\n\nEnd ==> any keyx\n");
}

TEST(RunScreens, QuickStepsShowNoProgressAndGermanLabelsOtherwise) {
  {
    ScreensOfARun quick(0);  // time stands still
    EXPECT_EQ(quick.frames_with_bottom(" "), 0);
    EXPECT_EQ(row(*quick.f.term().shown(), 24), "End ==> any keyx");
  }
  ScreensOfARun german(1000, false);
  EXPECT_EQ(row(*german.f.term().shown(), 1), "  Saetze eingelesen:   4");
  EXPECT_GT(german.frames_with_bottom(" Zerlege Eingabezeilen  "), 0);
  EXPECT_GT(german.frames_with_bottom(" Erzeuge Index DOK.ntx  "), 0);
  EXPECT_GT(german.frames_with_bottom(" Verarbeite Meldungen  "), 0);
}

TEST(RunSummary, CountsAndTheLogNameForStandardOutputNotTheLog) {
  ScreensOfARun run(0);
  EXPECT_EQ(run.f.run().user_summary,
            "Records read:       4\n"
            "Already there:      2\n"
            "New records:        2\n"
            "Call signs updated: 1\n"
            "Memos updated:      2\n"
            "Log file:           vestrin.log\n");
  EXPECT_EQ(run.f.read_file("vestrin.log").find("Log file"), std::string::npos);
  EXPECT_EQ(summary_lines(false, 4, 2, 2, 1, 2),
            "Saetze eingelesen:   4\n"
            "Bereits vorhanden:   2\n"
            "Neue Saetze:         2\n"
            "Rufzeichen ergaenzt: 1\n"
            "Memos ergaenzt:      2\n"
            "Protokolldatei:      vestrin.log\n");
  EXPECT_EQ(summary_lines(true, 1, 0, 1, 0, 0, 3),
            "Records read:       1\n"
            "Already there:      0\n"
            "New records:        1\n"
            "Call signs updated: 0\n"
            "Memos updated:      0\n"
            "Lines rejected:     3 (see vestrin.log)\n"
            "Log file:           vestrin.log\n");
  EXPECT_NE(
      summary_lines(false, 1, 0, 1, 0, 0, 3).find("Zeilen abgewiesen:   3 (siehe vestrin.log)\n"),
      std::string::npos);
}

}  // namespace
}  // namespace dok
