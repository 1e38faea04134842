// When is a call sign already there? In CALLSIGNS, entries ("second DOK:call sign") stand
// separated by blanks, and a call sign is present when the part of an entry after its first ":"
// (the whole entry when it has none) equals it; in the memo when it stands as a word of its own:
// not touched by a letter, a digit or "/" (bytes of the upper half count as letters: most of them
// are). Both texts and the call sign are compared upper-cased, so letter case does not matter.
// So DL0AB is not present when only DL0ABC or DL0AB/P is, and the other way round.
#pragma once

#include <string_view>

namespace dok {

// field_upper: CALLSIGNS upper-cased; call_upper: the call sign upper-cased and trimmed.
bool in_callsigns(std::string_view field_upper, std::string_view call_upper);
// memo_upper: the memo text upper-cased.
bool in_memo(std::string_view memo_upper, std::string_view call_upper);

}  // namespace dok
