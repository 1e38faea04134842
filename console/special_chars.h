// The console code page name, the German special characters, and the key handler that turns a
// byte-wise UTF-8 umlaut (195 then its second byte) into one key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace dok {

// "UTF-8" when lang (the value of LANG; null when unset) contains "UTF-8" (exactly so written),
// else "CP437".
std::string code_page_for_lang(const char* lang);
// code_page_for_lang(getenv("LANG")).
std::string SET_CODEPG();

// The special characters as start-up keeps them: single code-page bytes, or their two-byte
// UTF-8 forms.
struct SpecialChars {
  std::string CAGUML;               // Ä
  std::string COGUML;               // Ö
  std::string CUGUML;               // Ü
  std::string CAKUML;               // ä
  std::string COKUML;               // ö
  std::string CUKUML;               // ü
  std::string CSZUML;               // ß
  std::string GRAD_ZEICH;           // °, always the byte 0xF8
  std::optional<std::string> EURO;  // set only by UMLINIUT8 (UTF-8 €)
};

// Single bytes for "CP437" (also when cp is omitted), "CP850" and "UTF-8"; the UTF-8 forms for
// every other name.
SpecialChars UML_INIT(std::optional<std::string_view> cp = std::nullopt);
// The UTF-8 forms, the degree byte and the UTF-8 euro sign.
SpecialChars UMLINIUT8();
// Builds the module's identification texts and drops them again.
void IUTF8PRG();

// Key handler for key code 195: when the last key is 195, reads the next key and, for the
// second byte of Ä Ö Ü ä ö ü ß, fills the keyboard with that letter's code-page byte; any
// other second key is dropped. The cursor ends where it was.
void DE_UTF8_KEY(Console& con, const KeyHandlerCall& call);

}  // namespace dok
