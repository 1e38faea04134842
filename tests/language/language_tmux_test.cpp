// The language dialog in a real terminal, through `doktool language`.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

class LanguageInTmux : public ::testing::Test {
 protected:
  std::unique_ptr<TmuxSession> start() {
    TmuxSession::Options options;
    options.cwd = dir_.str();
    auto s = std::make_unique<TmuxSession>(shell_quote(doktool()) + " language; echo status $?",
                                           options);
    EXPECT_TRUE(s->started());
    return s;
  }
  std::string ini() const {
    if (!std::filesystem::exists(dir_ / "language.ini")) return "(none)";
    return read_file(dir_ / "language.ini");
  }
  // Waits until every one of texts is on the screen at once: a dialog or box may reach the
  // terminal in more than one update, so one text on screen says nothing of the others.
  static bool shows_all(TmuxSession& s, const std::vector<std::string>& texts) {
    return s.wait_for([&](const std::string& screen) {
      for (const std::string& t : texts) {
        if (screen.find(t) == std::string::npos) return false;
      }
      return true;
    });
  }
  // Waits for the dialog's prompt `name` to be the highlighted one (bright white on green).
  static bool highlighted(TmuxSession& s, const std::string& name) {
    return s.wait_for([&](const std::string&) {
      return StyledScreen(s.screen_with_attrs())
          .drawn_in(name, StyledScreen::kBrightWhite, StyledScreen::kGreen);
    });
  }

  TempDir dir_{"dok-language-"};
};

TEST_F(LanguageInTmux, SwitchesToGermanAndBack) {
  auto s = start();
  ASSERT_TRUE(shows_all(*s, {"Language Select / Sprachauswahl",
                             "====> English <=====", "Wählen Sie eine Sprache aus :"}))
      << s->last_screen();
  ASSERT_TRUE(highlighted(*s, "English")) << s->screen_with_attrs();
  // Tab queues Down and drops typed-ahead keys, so Enter waits until Tab has been read.
  s->send_keys({"Tab"});
  ASSERT_TRUE(highlighted(*s, "Deutsch")) << s->screen_with_attrs();
  s->send_keys({"Enter"});
  ASSERT_TRUE(shows_all(
      *s, {"Spracheinstellung", "Sprache wurde auf Deutsch gesetzt.", "Weiter ==> Taste"}))
      << s->last_screen();
  EXPECT_EQ(s->last_screen().find("Language Select"), std::string::npos);  // the dialog is gone
  EXPECT_EQ(ini(), "Deutsch\r\n");
  s->send_keys({"x"});
  int status = -1;
  ASSERT_TRUE(s->wait_for_exit(&status)) << s->last_screen();
  EXPECT_NE(s->last_screen().find("language: Deutsch\nstatus 0"), std::string::npos)
      << s->last_screen();
  EXPECT_EQ(s->last_screen().find("║"), std::string::npos) << s->last_screen();

  s = start();
  ASSERT_TRUE(s->wait_for_text("====> Deutsch <=====")) << s->last_screen();
  ASSERT_TRUE(highlighted(*s, "Deutsch")) << s->screen_with_attrs();
  s->send_keys({"e"});
  ASSERT_TRUE(
      shows_all(*s, {"Language modified", "Language set to English.", "Continue ==> any key"}))
      << s->last_screen();
  s->send_keys({"Enter"});
  ASSERT_TRUE(s->wait_for_exit(&status)) << s->last_screen();
  EXPECT_NE(s->last_screen().find("language: English\nstatus 0"), std::string::npos)
      << s->last_screen();
  EXPECT_EQ(ini(), "English\r\n");
}

// A language.ini that can't be replaced: no confirmation, the reason with its OS code, exit 1.
TEST_F(LanguageInTmux, AnUnwritableFileEndsWithExitOneAndTheCode) {
  write_file(dir_ / "language.ini", "English\r\n");
  std::filesystem::permissions(dir_ / "language.ini", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("====> English <=====")) << s->last_screen();
  s->send_keys({"D"});
  int status = -1;
  ASSERT_TRUE(s->wait_for_exit(&status)) << s->last_screen();
  EXPECT_NE(s->last_screen().find("doktool language: language.ini cannot be written (OS code "
                                  "32); language: English\nstatus 1"),
            std::string::npos)
      << s->last_screen();
  EXPECT_EQ(s->last_screen().find("Sprache wurde"), std::string::npos) << s->last_screen();
  EXPECT_EQ(ini(), "English\r\n");
}

TEST_F(LanguageInTmux, EscapeChangesNothing) {
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("Cancel/Abbruch")) << s->last_screen();
  s->send_keys({"Escape"});
  int status = -1;
  ASSERT_TRUE(s->wait_for_exit(&status)) << s->last_screen();
  EXPECT_NE(s->last_screen().find("language: English\nstatus 0"), std::string::npos)
      << s->last_screen();
  EXPECT_EQ(ini(), "(none)");
}

}  // namespace
}  // namespace dok::testing
