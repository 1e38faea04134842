#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace dok {
namespace {

// What a stream received.
std::string contents(std::FILE* f) {
  std::string out;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  return out;
}

TEST(CommandLineChoice, ArgumentsGiveTheExitCodeThePreviewAndTheFile) {
  struct Case {
    std::vector<const char*> args;
    int exit_code;  // -1: the run goes on
    bool preview;
    const char* file;
    const char* err_has;
  };
  const Case cases[] = {
      {{}, -1, false, "", ""},
      {{"sonderdok.txt"}, -1, false, "sonderdok.txt", ""},
      {{"--preview"}, -1, true, "", ""},
      {{"--preview", "/tmp/x y/s.csv"}, -1, true, "/tmp/x y/s.csv", ""},
      {{"s.txt", "--preview"}, -1, true, "s.txt", ""},
      {{"//noalert", "s.txt", "//NOALERT"}, -1, false, "s.txt", ""},
      {{"--", "--preview"}, -1, false, "--preview", ""},
      {{"--preview", "--", "-x"}, -1, true, "-x", ""},
      {{"-"}, -1, false, "-", ""},
      {{"a.txt", "b.txt"}, 2, false, "", "unexpected argument 'b.txt'"},
      {{"--", "a.txt", "b.txt"}, 2, false, "", "unexpected argument 'b.txt'"},
      {{"a.txt", "--", "b.txt"}, 2, false, "", "unexpected argument 'b.txt'"},
      {{"--previews"}, 2, false, "", "unknown option '--previews'"},
      {{"--", "--help"}, -1, false, "--help", ""},
      {{"s.txt", "--help"}, 0, false, "", ""},
      {{"--preview", "-V"}, 0, false, "", ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"dokimport"};
    std::string name;
    for (const char* a : c.args) {
      argv.push_back(a);
      name += std::string(" ") + a;
    }
    SCOPED_TRACE("dokimport" + name);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out != nullptr && err != nullptr);
    const CommandLine line =
        handle_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
    const std::string err_text = contents(err);
    EXPECT_EQ(line.exit_code.value_or(-1), c.exit_code);
    if (c.exit_code < 0) {
      EXPECT_EQ(line.preview, c.preview);
      EXPECT_EQ(line.file, c.file);
      EXPECT_EQ(contents(out), "");
    }
    if (*c.err_has == '\0') {
      EXPECT_EQ(err_text, "");
    } else {
      EXPECT_NE(err_text.find(c.err_has), std::string::npos) << err_text;
    }
    std::fclose(out);
    std::fclose(err);
  }
}

}  // namespace
}  // namespace dok
