// The interface texts in English and German, and the small procedures that pick a text by the
// language flag (BLANGENGLISH: true English, false German). The flag lives in the run state
// above this layer, so every procedure here takes it as its first argument.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/special_chars.h"

namespace dok {

// The German texts are assembled from the special characters as start-up keeps them
// (console/special_chars.h): their ä ö ü Ä ß, single code-page bytes or two-byte UTF-8 forms.
// These are the code page 858 bytes: 0x84 0x94 0x81 0x8E 0xE1.
SpecialChars cp858_letters();

// One interface text: the state variable's name (CTEXT_...) and its text.
struct LangVar {
  std::string name;
  std::string text;
};

inline constexpr size_t kInterfaceTextCount = 42;

// The 42 interface texts in the language bsprache selects (true English), in a fixed order;
// the German ones with their umlauts and ß taken from `letters`.
std::vector<LangVar> INIT_LANGVARS(bool bsprache, const SpecialChars& letters);
// The 42 names in the same order, with their English texts (which need no letters).
std::vector<LangVar> INIT_LANGVARS_NAMES();

// cmtextdeut when blangenglish is false, else cmtextengl; an absent text is "???????".
std::string CMSGLANG(bool blangenglish, std::optional<std::string_view> cmtextengl = std::nullopt,
                     std::optional<std::string_view> cmtextdeut = std::nullopt);

// Entry nmsg (counted from 1) of the message array AMSGTEXT (null when there is none) when that
// entry exists and holds more than blanks, tabs, CR and LF; otherwise the message that the text
// is not available, in the flag's language. An entry without a value is nullopt.
std::string AMSG(bool blangenglish, const std::vector<std::optional<std::string>>* amsgtext,
                 std::optional<long> nmsg = std::nullopt);

// "File <cf> not found" / "Datei <cf> fehlt", the name inserted as given.
std::string MSGFILENFND(bool blangenglish, std::string_view cf);

}  // namespace dok
