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
  h->close();
  if (line == BOOL2CLANG(true)) return true;
  if (line == BOOL2CLANG(false)) return false;
  return cplangdef;
}

void WRIT_LANGINI(FileSystem& fs, bool cplang) {
  const std::string line = BOOL2CLANG(cplang) + "\r\n";
  if (fs.exists(kLanguageIniName)) fs.erase(kLanguageIniName);
  std::unique_ptr<File> h;
  if (fs.create(kLanguageIniName, &h) != os::kOk || !h) return;
  h->write_at(0, line.data(), line.size());
  h->close();
}

}  // namespace dok
