// Any bytes through the text conversions: no crash, and the round trips that must hold do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/cp858.h"
#include "text/umlaut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dok;
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  // Code page bytes survive the trip through UTF-8 unchanged.
  if (cp858::from_utf8(cp858::to_utf8(in)) != in) std::abort();
  // Arbitrary bytes read as UTF-8 give one byte per character or stray byte, never more.
  if (cp858::from_utf8(in).size() > in.size()) std::abort();

  const std::string up = cp858::upper(in);
  if (cp858::upper(up) != up || up.size() != in.size()) std::abort();
  const size_t half = size / 2;
  const int c = cp858::compare(in.substr(0, half), in.substr(half));
  const int r = cp858::compare(in.substr(half), in.substr(0, half));
  if ((c < 0) != (r > 0) || (c == 0) != (r == 0)) std::abort();

  const std::string w = dok::WIN2DOSUML(in);
  if (w.size() != in.size() || dok::WIN2DOSUML(w) != w) std::abort();
  return 0;
}
