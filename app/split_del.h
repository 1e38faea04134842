// Cutting an input line at its delimiters.
#pragma once

#include <string>
#include <string_view>

namespace dok {

// Returns the part of EINSTRING before the first occurrence of BEGRENZ and stores in RESTRING
// what follows the delimiter's first character. Without an occurrence (also for an empty
// delimiter, or one longer than the text) the result is "" and RESTRING gets the whole text.
// EINSTRING is taken by value, so the same string may be passed as text and as rest.
std::string SPLIT_DEL(std::string_view BEGRENZ, std::string EINSTRING, std::string& RESTRING);
// The same on views into a text the caller keeps, which nothing is copied from (the same view
// may be passed as text and as rest).
std::string_view SPLIT_DEL(std::string_view BEGRENZ, std::string_view EINSTRING,
                           std::string_view& RESTRING);

}  // namespace dok
