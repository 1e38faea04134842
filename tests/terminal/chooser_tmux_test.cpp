// The file chooser in a real terminal, through `doktool choose`.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/styled_screen.h"
#include "testing/temp_dir.h"
#include "testing/tmux_session.h"

namespace dok::testing {
namespace {

std::string doktool() {
  return std::string(DOK_BINARY_DIR) + "/doktool";
}

// The text of one screen row inside the chooser window (columns 5..20), or "" when absent.
std::string list_row(const std::string& screen, int row) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start <= screen.size()) {
    const size_t end = screen.find('\n', start);
    rows.push_back(
        screen.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (row >= static_cast<int>(rows.size())) return "";
  const std::string& line = rows[static_cast<size_t>(row)];
  const std::string bar = "║";
  const size_t left = line.find(bar);
  if (left == std::string::npos) return "";
  const size_t right = line.find(bar, left + bar.size());
  std::string inner =
      line.substr(left + bar.size(),
                  right == std::string::npos ? std::string::npos : right - left - bar.size());
  inner.erase(inner.find_last_not_of(' ') + 1);
  return inner;
}

// The item lit in the chooser window (black on white), blanks cut; "" when none is.
std::string lit_item(TmuxSession& s) {
  const StyledScreen screen(s.screen_with_attrs());
  for (int r = 0; r < screen.rows(); ++r) {
    const StyledCell first = screen.cell(r, 5);
    if (first.fg == StyledScreen::kBlack && first.bg == StyledScreen::kWhite) {
      std::string item = screen.text(r, 5, 21);
      item.erase(item.find_last_not_of(' ') + 1);
      return item;
    }
  }
  return "";
}

bool wait_for_lit(TmuxSession& s, const std::string& item) {
  return s.wait_for([&](const std::string&) { return lit_item(s) == item; });
}

class ChooserInTmux : public ::testing::Test {
 protected:
  std::unique_ptr<TmuxSession> start(const std::string& command = "",
                                     const std::string& lang = "C.UTF-8") {
    TmuxSession::Options options;
    options.cwd = dir_.str();
    options.env["LANG"] = lang;
    auto s = std::make_unique<TmuxSession>(
        command.empty() ? "exec " + shell_quote(doktool()) + " choose" : command, options);
    EXPECT_TRUE(s->started());
    return s;
  }

  TempDir dir_{"dok-choose-"};
};

TEST_F(ChooserInTmux, PagesThroughThirtyFilesAndReturnsTheChoice) {
  char name[32];
  for (int i = 1; i <= 30; ++i) {
    std::snprintf(name, sizeof name, "file%02d.csv", i);
    write_file(dir_ / name, "");
  }
  auto s = start();
  ASSERT_TRUE(s->wait_for([](const std::string& sc) { return list_row(sc, 3) == "file01.csv"; }))
      << s->last_screen();
  EXPECT_EQ(list_row(s->last_screen(), 13), "file11.csv");
  EXPECT_NE(s->last_screen().find("╔════════════════╗"), std::string::npos);

  s->send_keys({"PageDown"});
  ASSERT_TRUE(s->wait_for([](const std::string& sc) { return list_row(sc, 3) == "file11.csv"; }))
      << s->last_screen();
  s->send_keys({"PageDown"});
  ASSERT_TRUE(s->wait_for([](const std::string& sc) { return list_row(sc, 3) == "file20.csv"; }))
      << s->last_screen();
  EXPECT_EQ(list_row(s->last_screen(), 13), "file30.csv");
  s->send_keys({"PageUp", "PageUp"});
  ASSERT_TRUE(s->wait_for([](const std::string& sc) { return list_row(sc, 3) == "file01.csv"; }))
      << s->last_screen();
  // Keys without a meaning here, and a sequence no terminal sends, leave the screen as it is.
  // Down and Up after them: once the light is back on file01, they have all been read.
  ASSERT_TRUE(wait_for_lit(*s, "file01.csv")) << s->screen_with_attrs();
  const std::string before = s->screen_with_attrs();
  s->send_keys({"F5", "Insert", "Tab"});
  s->send_literal("\x1b[99~\x1b[?5;5z");
  s->send_keys({"Down"});
  ASSERT_TRUE(wait_for_lit(*s, "file02.csv")) << s->screen_with_attrs();
  s->send_keys({"Up"});
  ASSERT_TRUE(wait_for_lit(*s, "file01.csv")) << s->screen_with_attrs();
  EXPECT_EQ(s->screen_with_attrs(), before);
  s->send_keys({"End"});
  ASSERT_TRUE(s->wait_for([](const std::string& sc) { return list_row(sc, 3) == "file20.csv"; }))
      << s->last_screen();
  s->send_keys({"Enter"});
  int status = -1;
  ASSERT_TRUE(s->wait_for_exit(&status)) << s->last_screen();
  EXPECT_EQ(status, 0);
  EXPECT_NE(s->last_screen().find("chosen: file30.csv"), std::string::npos) << s->last_screen();
}

TEST_F(ChooserInTmux, FirstLetterJumps) {
  for (const char* n : {"Alpha.csv", "beta.csv", "Bravo.csv"}) write_file(dir_ / n, "");
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("Alpha.csv")) << s->last_screen();
  s->send_keys({"b", "b", "b", "z"});
  s->send_keys({"Enter"});
  int status = -1;
  ASSERT_TRUE(s->wait_for_exit(&status)) << s->last_screen();
  EXPECT_EQ(status, 0);
  EXPECT_NE(s->last_screen().find("chosen: Bravo.csv"), std::string::npos) << s->last_screen();
}

TEST_F(ChooserInTmux, EscapeLeavesTheTerminalAsItWas) {
  write_file(dir_ / "only.csv", "");
  auto s = start("echo before the run; " + shell_quote(doktool()) + " choose; echo status $?");
  ASSERT_TRUE(s->wait_for_text("only.csv")) << s->last_screen();
  EXPECT_EQ(s->last_screen().find("before the run"), std::string::npos);  // alternate screen
  s->send_keys({"Escape"});
  int status = -1;
  ASSERT_TRUE(s->wait_for_exit(&status)) << s->last_screen();
  const std::vector<std::string> lines = s->last_lines();
  ASSERT_EQ(lines.size(), 3u) << s->last_screen();
  EXPECT_EQ(lines[0], "before the run");
  EXPECT_EQ(lines[1], "no file chosen");
  EXPECT_EQ(lines[2], "status 1");
  EXPECT_EQ(s->last_screen().find("║"), std::string::npos) << s->last_screen();
}

TEST_F(ChooserInTmux, UmlautsInNamesAndKeys) {
  for (const char* n : {"Gr\xc3\xbc\xc3\x9f"
                        "e.csv",
                        "\xc3\x84pfel.txt", "Zeta.csv", "aal.txt",
                        "\xc5\x82\xc3\xb3"
                        "d\xc5\xba.txt",
                        ".hidden"})
    write_file(dir_ / n, "");
  std::filesystem::create_directory(dir_ / "subdir");
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("Grüße.csv")) << s->last_screen();
  // łódź lacks two letters in the code page: shown (and returned) with question marks.
  EXPECT_EQ(list_row(s->last_screen(), 3), "?ód?.txt");
  EXPECT_EQ(list_row(s->last_screen(), 4), "Äpfel.txt");
  EXPECT_EQ(list_row(s->last_screen(), 5), "Grüße.csv");
  EXPECT_EQ(list_row(s->last_screen(), 6), "Zeta.csv");
  EXPECT_EQ(list_row(s->last_screen(), 7), "aal.txt");
  EXPECT_EQ(list_row(s->last_screen(), 8), "");
  EXPECT_EQ(s->last_screen().find("hidden"), std::string::npos);
  EXPECT_EQ(s->last_screen().find("subdir"), std::string::npos);
  s->send_keys({"g"});
  s->send_literal("ä");  // typed as UTF-8: from Grüße past the end round to Äpfel
  s->send_keys({"Enter"});
  int status = -1;
  ASSERT_TRUE(s->wait_for_exit(&status)) << s->last_screen();
  EXPECT_NE(s->last_screen().find("chosen: Äpfel.txt"), std::string::npos) << s->last_screen();
}

TEST_F(ChooserInTmux, ByteWiseUtf8KeysInAnAsciiLocale) {
  // In the C locale the terminal's charset has no umlauts: names show them as '?', and typed
  // UTF-8 arrives byte by byte, 195 then the second byte, for the key handler to join.
  for (const char* n : {"Gr\xc3\xbc\xc3\x9f"
                        "e.csv",
                        "\xc3\x84pfel.txt", "Zeta.csv"})
    write_file(dir_ / n, "");
  auto s = start("", "C");
  ASSERT_TRUE(s->wait_for_text("Gr??e.csv")) << s->last_screen();
  // The list starts on ?pfel.txt: "g" moves away from it first, so that coming back shows the
  // letter was taken.
  s->send_keys({"g"});
  ASSERT_TRUE(wait_for_lit(*s, "Gr??e.csv")) << s->screen_with_attrs();
  s->send_literal("ä");
  // The key handler joining the two bytes empties the keyboard buffer as it queues the letter:
  // a key typed before the list has moved would be lost, so Enter waits for the move.
  ASSERT_TRUE(wait_for_lit(*s, "?pfel.txt")) << s->screen_with_attrs();
  s->send_keys({"Enter"});
  int status = -1;
  ASSERT_TRUE(s->wait_for_exit(&status)) << s->last_screen();
  EXPECT_NE(s->last_screen().find("chosen: Äpfel.txt"), std::string::npos) << s->last_screen();
}

TEST_F(ChooserInTmux, SurvivesResizingAndRedrawsWhatFits) {
  char name[32];
  for (int i = 1; i <= 30; ++i) {
    std::snprintf(name, sizeof name, "file%02d.csv", i);
    write_file(dir_ / name, "");
  }
  auto s = start();
  ASSERT_TRUE(s->wait_for([](const std::string& sc) { return list_row(sc, 13) == "file11.csv"; }))
      << s->last_screen();
  s->command({"resize-window", "-t", "main", "-x", "30", "-y", "8"});
  ASSERT_TRUE(s->wait_for([](const std::string& sc) {
    return list_row(sc, 3) == "file01.csv" && sc.find("file06.csv") == std::string::npos;
  })) << s->last_screen();
  s->send_keys({"Down", "Down", "Down", "Down", "Down"});  // item 6: off the small screen
  s->command({"resize-window", "-t", "main", "-x", "80", "-y", "25"});
  ASSERT_TRUE(s->wait_for([](const std::string& sc) { return list_row(sc, 13) == "file11.csv"; }))
      << s->last_screen();
  s->send_keys({"Enter"});
  int status = -1;
  ASSERT_TRUE(s->wait_for_exit(&status)) << s->last_screen();
  EXPECT_NE(s->last_screen().find("chosen: file06.csv"), std::string::npos) << s->last_screen();
}

}  // namespace
}  // namespace dok::testing
