#include "console/special_chars.h"

#include <cstdlib>

namespace dok {

std::string code_page_for_lang(const char* lang) {
  const std::string value = lang ? lang : "";
  if (value.find_first_not_of(" \t\r\n") == std::string::npos) return "CP437";
  return value.find("UTF-8") != std::string::npos ? "UTF-8" : "CP437";
}

std::string SET_CODEPG() {
  return code_page_for_lang(std::getenv("LANG"));
}

namespace {

SpecialChars utf8_forms() {
  return SpecialChars{"\xC3\x84", "\xC3\x96", "\xC3\x9C", "\xC3\xA4",  "\xC3\xB6",
                      "\xC3\xBC", "\xC3\x9F", "\xF8",     std::nullopt};
}

}  // namespace

SpecialChars UML_INIT(std::optional<std::string_view> cp) {
  const std::string_view name = cp ? *cp : std::string_view("CP437");
  if (name != "CP437" && name != "CP850" && name != "UTF-8") return utf8_forms();
  return SpecialChars{"\x8E", "\x99", "\x9A", "\x84", "\x94", "\x81", "\xE1", "\xF8", std::nullopt};
}

SpecialChars UMLINIUT8() {
  SpecialChars s = utf8_forms();
  s.EURO.emplace("\xE2\x82\xAC");
  return s;
}

void IUTF8PRG() {
  // The module's identification: a mark with its date and a source line, each ending in NUL.
  // Nothing reads them; they live for the call only.
  std::string mark = "@(#) special characters and UTF-8 keys, 2026-12-15";
  std::string source = "source: console/special_chars.cpp";
  mark += '\0';
  source += '\0';
  (void)mark;
  (void)source;
}

void DE_UTF8_KEY(Console& con, const KeyHandlerCall& /*call*/) {
  const int row = con.row(), col = con.col();
  if (con.last_key() == key::kUtf8Lead) {
    // The second byte is on its way; waiting for it is what a busy loop of non-waiting reads
    // would do, without spinning.
    const int second = con.read_key(true);
    static constexpr struct {
      int second;
      char byte;
    } kLetters[] = {{0x84, '\x8E'}, {0x96, '\x99'}, {0x9C, '\x9A'}, {0xA4, '\x84'},
                    {0xB6, '\x94'}, {0xBC, '\x81'}, {0x9F, '\xE1'}};
    for (const auto& l : kLetters) {
      if (l.second == second) {
        con.fill_keyboard(std::string(1, l.byte));
        break;
      }
    }
  }
  con.write_text(row, col, "");
}

}  // namespace dok
