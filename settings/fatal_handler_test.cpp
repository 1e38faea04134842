/*
 * Runs FatalErrorHandler::raise against a scripted box and a report callback that stores or
 * counts, so a test sees both what was asked and what was written. Retry and Default come back as
 * return values; Quit hands over the report first and then leaves by throwing RunQuit. The box and
 * the trace are held by pointer and reference, so they have to outlive the raise calls.
 */
#include "settings/fatal_handler.h"

#include <gtest/gtest.h>

#include <deque>

namespace dok {
namespace {

// Answers from a script of choices (-1 for Esc) and records each box it was asked to show.
struct ScriptedBox : ErrorBoxUi {
  // One entry is used up per box. The script must be long enough, because front() on an empty
  // deque is undefined; a negative entry makes raise ask again and take the next one.
  std::deque<int> choices;
  std::vector<std::string> texts;
  std::vector<std::vector<std::string>> buttons;
  int choose(const std::string& text, const std::vector<std::string>& b) override {
    texts.push_back(text);
    buttons.push_back(b);
    int c = choices.front();
    choices.pop_front();
    return c;
  }
};

// OS code 2 is not settled quietly, so raise goes on to the box, and the two true flags add Retry
// and Default to Quit.
Fault missing_dok() {
  return make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 2, true, true);
}

TEST(FatalErrorHandler, QuitWritesReportWithTrace) {
  CallTrace trace;
  std::string report;
  FatalErrorHandler h(trace, false, [&](const std::string& r) { report = r; });
  ScriptedBox box;
  box.choices = {-1, -1, 0};  // Esc twice shows the box again, then Quit
  h.set_ui(&box);
  {
    // The report must give MAIN the line of the DOK_OP statement. main_line holds the line just
    // above its own, so adding 2 reaches DOK_OP only while that statement directly follows the
    // declaration; put nothing between them.
    DOK_PROC(trace, "MAIN");
    DOK_AT(trace);
    const int main_line = __LINE__ - 1;
    DOK_OP(trace, "OPEN_TABLE");
    EXPECT_THROW(h.raise(missing_dok()), RunQuit);
    EXPECT_EQ(report,
              "\r\nError DBFNTX/1001  Open error: dok.dbf (DOS Error 2)"
              "\r\nCalled from OPEN_TABLE(0)  \r\nCalled from MAIN(" +
                  std::to_string(main_line + 2) + ")  ");
  }
  // Leaving the block removes both frames. The report could still list them because raise builds
  // it before it throws.
  EXPECT_TRUE(trace.frames().empty());
  ASSERT_EQ(box.texts.size(), 3u);
  // The box gets the OS text behind a ";", which makes it a line of its own, whereas the report
  // joins it with a blank.
  EXPECT_EQ(box.texts[0], "Error DBFNTX/1001  Open error: dok.dbf;(DOS Error 2)");
  EXPECT_EQ(box.buttons[0], (std::vector<std::string>{"Quit", "Retry", "Default"}));
}

TEST(FatalErrorHandler, AnswersAndQuietCases) {
  CallTrace trace;
  int reports = 0;
  FatalErrorHandler h(trace, false, [&](const std::string&) { ++reports; });
  ScriptedBox box;
  h.set_ui(&box);

  // Choices are places in the offered buttons: 1 is Retry and 2 is Default here.
  box.choices = {1, 2};
  EXPECT_EQ(h.raise(missing_dok()), FaultAnswer::kRetry);
  EXPECT_EQ(h.raise(missing_dok()), FaultAnswer::kDefault);

  // Only Retry allowed: the buttons are Quit and Retry, and there is no OS line.
  box.choices = {1};
  EXPECT_EQ(h.raise(make_fault("BASE", gen::kNoVariable, 1003, "", "CALLSIGNS", 0, true, false)),
            FaultAnswer::kRetry);
  EXPECT_EQ(box.buttons.back(), (std::vector<std::string>{"Quit", "Retry"}));
  EXPECT_EQ(box.texts.back(), "Error BASE/1003  Variable does not exist: CALLSIGNS");

  // A table held by someone else: the box says so, with the OS code.
  box.choices = {2};
  EXPECT_EQ(h.raise(make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 32, true, true)),
            FaultAnswer::kDefault);
  EXPECT_FALSE(h.network_error());
  EXPECT_EQ(box.texts.back(), "Error DBFNTX/1001  Open error: dok.dbf;(DOS Error 32)");
  EXPECT_EQ(reports, 0);
}

TEST(FatalErrorHandler, NoAlertSkipsTheBox) {
  const char* argv1[] = {"dokimport", "//noAlert"};
  // Neither matches, since the length must be exactly 9: "/NOALERT" has 8 characters and
  // "//NOALERTX" has 10.
  const char* argv2[] = {"dokimport", "/NOALERT", "//NOALERTX"};
  EXPECT_TRUE(has_noalert(2, argv1));
  EXPECT_FALSE(has_noalert(3, argv2));

  CallTrace trace;
  std::string report;
  FatalErrorHandler h(trace, true, [&](const std::string& r) { report = r; });
  ScriptedBox box;
  h.set_ui(&box);
  EXPECT_THROW(h.raise(missing_dok()), RunQuit);
  EXPECT_TRUE(box.texts.empty());
  // No frame was entered, so the report ends after the OS text without a "Called from" line.
  EXPECT_EQ(report, "\r\nError DBFNTX/1001  Open error: dok.dbf (DOS Error 2)");
}

}  // namespace
}  // namespace dok
