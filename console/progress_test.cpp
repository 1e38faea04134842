/*
 * Checks the line layout against a table, the throttle with a clock the tests set by hand, and
 * both kinds of sink against real targets. A Recorder stands in for the display and notes each
 * show and hide as text, so a whole run compares as one list. The console sink is judged by what a
 * headless terminal was given, the stream sink by a temporary file that must stay empty.
 */
#include "console/progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/headless_terminal.h"

namespace dok {
namespace {

TEST(ProgressText, FitsLabelCountBarAndPercentage) {
  const struct {
    const char* name;
    std::string label;
    uint64_t done, total;
    int width;
    std::string expected;
  } cases[] = {
      {"half", "Building index DOK.ntx", 50, 100, 79,
       "Building index DOK.ntx  50/100  [" + std::string(15, '#') + std::string(15, '.') +
           "]  50%"},
      {"narrow: bar shrinks", "Merging", 1, 4, 40,
       "Merging  1/4  [" + std::string(4, '#') + std::string(15, '.') + "]  25%"},
      {"too narrow for a bar", "Merging", 3, 4, 20, "Merging  3/4  75%"},
      {"label cut first", "A very long label indeed", 3, 4, 15, "A ver  3/4  75%"},
      {"done beyond total", "x", 7, 5, 20, "x  5/5  [#####] 100%"},
      {"no total", "Loading", 12, 0, 30, "Loading  12"},
      {"no room at all", "x", 1, 2, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string got = progress_text(c.label, c.done, c.total, c.width);
    EXPECT_EQ(got, c.expected) << c.name;
    // The limit holds in bytes; a width of 0 must give an empty text.
    EXPECT_LE(got.size(), static_cast<size_t>(std::max(c.width, 0))) << c.name;
  }
}

// A sink that writes down what it was asked to do.
struct Recorder {
  std::vector<std::string> events;
  // The functions capture this, so the Recorder must outlive the Progress, whose destructor may
  // still call hide. The tests give the Progress an inner block for that.
  Progress::Sink sink() {
    return {[this](uint64_t d, uint64_t t) {
              events.push_back("show " + std::to_string(d) + "/" + std::to_string(t));
            },
            [this] { events.push_back("hide"); }};
  }
};

TEST(Progress, ShowsAfterTheDelayAtMostEveryGapAndHidesAtTheEnd) {
  int64_t now = 1000;
  Recorder rec;
  {
    Progress p([&] { return now; }, rec.sink(), 10);
    // The clock hasn't moved since construction, so this step doubles the stride to 2. Steps 2 and
    // 4 therefore pass without a look at the clock, while steps 3 and 5 look.
    p.step(1);
    now += Progress::kDelayMs - 1;
    p.step(2);  // still quick work: nothing shown
    EXPECT_TRUE(rec.events.empty());
    // The clock is now 1500, exactly 1000 + kDelayMs: the due time itself counts as due, and the
    // next one becomes 1550.
    now += 1;
    p.step(3);
    now += Progress::kGapMs - 1;
    p.step(4);  // too soon after the last update
    now += 1;
    p.step(5);
    p.finish();
    now += 10000;
    p.step(6);  // after the end nothing shows again
  }             // and the destructor hides nothing twice
  EXPECT_EQ(rec.events, (std::vector<std::string>{"show 3/10", "show 5/10", "hide"}));
}

TEST(Progress, QuickWorkShowsAndHidesNothing) {
  int64_t now = 0;
  Recorder rec;
  {
    Progress p([&] { return now; }, rec.sink(), 3, 0);  // even without delay: no step, no show
  }
  {
    Progress p([&] { return now; }, rec.sink(), 3);
    // The clock stands at 0 and the line is due at 500, so no step shows it and the destructor has
    // nothing to hide.
    for (uint64_t i = 1; i <= 3; ++i) p.step(i);
  }
  EXPECT_TRUE(rec.events.empty());
}

TEST(ConsoleProgress, DrawsTheBottomRowInTheEnhancedColourAndPutsItBack) {
  HeadlessTerminal term;
  Console con(term);
  con.write_text(24, 3, "under the line");
  con.write_text(5, 0, "elsewhere");
  // Drawing the line must leave the cursor alone, so its place is noted before the first show.
  const int cursor_row = con.row(), cursor_col = con.col();
  Progress::Sink sink = console_progress(con, "Merging");

  sink.show(2, 4);
  ASSERT_TRUE(term.shown().has_value());  // on the terminal at once
  const std::string line = dump_text(*term.shown(), 24, 24);
  EXPECT_EQ(line.substr(0, 16), " Merging  2/4  [");
  EXPECT_NE(line.find("]  50%"), std::string::npos) << line;
  // The text dump cuts trailing blanks; the attributes prove that the line covers all 80 columns.
  EXPECT_EQ(dump_attrs(con.grid(), {{0x07, '.'}, {0x70, '#'}}, 24, 24),
            std::string(80, '#') + "\n");
  EXPECT_EQ(con.colours().current_index(), colour::kStandard);
  EXPECT_EQ(con.row(), cursor_row);
  EXPECT_EQ(con.col(), cursor_col);

  sink.hide();
  // The text began in column 3, hence three leading blanks.
  EXPECT_EQ(dump_text(*term.shown(), 24, 24), "   under the line\n");
  EXPECT_EQ(dump_text(*term.shown(), 5, 5), "elsewhere\n");
  EXPECT_EQ(dump_attrs(con.grid(), {{0x07, '.'}, {0x70, '#'}}, 24, 24),
            std::string(80, '.') + "\n");
}

TEST(StreamProgress, ShowsNothingWhereOutputIsNoTerminal) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Progress::Sink sink = stream_progress(f, "Checking dok.ntx");
  // An empty std::function tests as false; calling it would throw, which is why Progress checks
  // show and hide before use.
  EXPECT_FALSE(sink.show);
  EXPECT_FALSE(sink.hide);
  {
    // With clock and delay both 0 the first step is due at once, so it does reach the check for an
    // empty show.
    Progress p([] { return int64_t{0}; }, sink, 5, 0);
    for (uint64_t i = 1; i <= 5; ++i) p.step(i);
  }
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

}  // namespace
}  // namespace dok
