/*
 * Checks the name functions on literal strings, so no files are needed. Two tests run tables of
 * names through the splitting and extension functions, and a failed row prints its name while the
 * rows after it still run. The last test compares names directly, pair by pair.
 */
#include "fs/names.h"

#include <gtest/gtest.h>

namespace dok::names {
namespace {

TEST(Names, ExtensionStemBaseAndDirectory) {
  struct Case {
    const char* name;
    const char* extension;
    const char* stem;
    const char* base;
    const char* directory;
  } cases[] = {
      {"dok.dbf", ".dbf", "dok", "dok.dbf", ""},
      {"DOK.DBF", ".DBF", "DOK", "DOK.DBF", ""},
      {"dok", "", "dok", "dok", ""},
      {"a.b.ntx", ".ntx", "a.b", "a.b.ntx", ""},
      {"dir.x/dok", "", "dir.x/dok", "dok", "dir.x"},  // a dot of the directory is no extension
      {"dir/sub/dok.dbt", ".dbt", "dir/sub/dok", "dok.dbt", "dir/sub"},
      {"/dok.jnl", ".jnl", "/dok", "dok.jnl", "/"},  // the root is a directory of its own
      {"dok.", ".", "dok", "dok.", ""},
      {".dbf", ".dbf", "", ".dbf", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extension(c.name), c.extension) << c.name;
    EXPECT_EQ(stem(c.name), c.stem) << c.name;
    EXPECT_EQ(base(c.name), c.base) << c.name;
    EXPECT_EQ(directory(c.name), c.directory) << c.name;
  }
}

TEST(Names, ReplacingAndDefaultExtensions) {
  struct Case {
    const char* name;
    const char* ext;
    const char* replaced;
    const char* defaulted;
  } cases[] = {
      {"dok.dbf", ".dbt", "dok.dbt", "dok.dbf"},
      {"DOK.DBF", ".ntx", "DOK.ntx", "DOK.DBF"},
      {"dok", ".dbf", "dok.dbf", "dok.dbf"},
      {"dir.x/dok", ".txt", "dir.x/dok.txt", "dir.x/dok.txt"},
      {"in.csv", ".txt", "in.txt", "in.csv"},
  };
  // Where the name has no extension both columns agree, because defaulting then goes through
  // with_extension.
  for (const Case& c : cases) {
    EXPECT_EQ(with_extension(c.name, c.ext), c.replaced) << c.name;
    EXPECT_EQ(with_default_extension(c.name, c.ext), c.defaulted) << c.name;
  }
}

TEST(Names, CaseBlindForAsciiLettersOnly) {
  EXPECT_TRUE(same("DOK.DBF", "dok.dbf"));
  EXPECT_TRUE(same("Dok.Ntx", "dOK.nTX"));
  EXPECT_FALSE(same("dok.dbf", "dok.dbt"));
  // The trailing space makes the lengths 7 and 8, which settles it before a byte is compared.
  EXPECT_FALSE(same("dok.dbf", "dok.dbf "));
  EXPECT_FALSE(same("\xc3\x84rger", "\xc3\xa4rger"));  // UTF-8 letters compare as bytes
  // These pairs lie 0x20 apart, just like 'A' and 'a', so folding by that bit without the range
  // check would make them equal.
  EXPECT_FALSE(same("@", "`"));  // neighbours of the letters in the code table
  EXPECT_FALSE(same("[", "{"));
  EXPECT_TRUE(has_extension("DOK.DBF", ".dbf"));
  EXPECT_TRUE(has_extension("dir/dok.Dbf", ".DBF"));
  // The last dot decides, so the extension here is ".bak"; the next name has no dot, and the one
  // after has its dot before the slash.
  EXPECT_FALSE(has_extension("dok.dbf.bak", ".dbf"));
  EXPECT_FALSE(has_extension("dbf", ".dbf"));
  EXPECT_FALSE(has_extension("dok.dbf/x", ".dbf"));
}

}  // namespace
}  // namespace dok::names
