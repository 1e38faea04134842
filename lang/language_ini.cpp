/*
 * Turns the language flag into a word in a file and back. Reading collects one cleaned line and
 * compares it whole with the two words BOOL2CLANG gives, so both directions share one spelling;
 * writing erases the old file and creates a new one.
 */
#include "lang/language_ini.h"

#include <array>
#include <memory>

namespace dok {

std::string BOOL2CLANG(bool bpsprache) {
  return bpsprache ? "English" : "Deutsch";
}

std::string LANG_READ_TEXT(File& h, size_t limit) {
  std::string line;
  std::array<char, 4096> block;
  for (;;) {
    size_t got = 0;
    if (h.read(block.data(), block.size(), &got) != os::kOk || got == 0) return line;
    for (size_t i = 0; i < got; ++i) {
      const char c = block[i];
      if (c == '\0' || c == '\n') return line;  // a NUL counts as no more data
      // Dropped before the length check, so CRs never use up the limit.
      if (c == '\r') continue;
      line += c;
      if (line.size() > limit) return line;
    }
  }
}

bool READ_LANGINI(FileSystem& fs, bool cplangdef) {
  if (!fs.exists(kLanguageIniName)) return cplangdef;
  std::unique_ptr<File> h;
  if (fs.open(kLanguageIniName, OpenMode::kSharedReadOnly, &h) != os::kOk || !h) return cplangdef;
  const std::string line = LANG_READ_TEXT(*h);
  (void)h->close();  // only read: nothing to lose
  if (line == BOOL2CLANG(true)) return true;
  if (line == BOOL2CLANG(false)) return false;
  return cplangdef;
}

int WRIT_LANGINI(FileSystem& fs, bool cplang) {
  const std::string line = BOOL2CLANG(cplang) + "\r\n";
  if (fs.exists(kLanguageIniName)) {
    // A file that vanished between the check and the erase is no failure: the way is free for the
    // create.
    if (const int rc = fs.erase(kLanguageIniName); rc != os::kOk && rc != os::kFileNotFound)
      return rc;
  }
  std::unique_ptr<File> h;
  int rc = fs.create(kLanguageIniName, &h);
  if (rc == os::kOk && !h) rc = os::kInvalidHandle;
  if (rc != os::kOk) return rc;
  rc = h->write_at(0, line.data(), line.size());
  if (rc == os::kOk) rc = h->flush();
  const int closed = h->close();
  // The close runs even after a failed write, but the earlier code is the one reported.
  return rc != os::kOk ? rc : closed;
}

}  // namespace dok
