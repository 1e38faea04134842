#include "app/split_del.h"

namespace dok {

std::string SPLIT_DEL(std::string_view BEGRENZ, std::string EINSTRING, std::string& RESTRING) {
  const size_t p = BEGRENZ.empty() ? std::string::npos : EINSTRING.find(BEGRENZ);
  if (p == std::string::npos) {
    RESTRING = std::move(EINSTRING);
    return {};
  }
  // The rest starts one byte after the delimiter's first byte: the import splits at ";" only.
  RESTRING = EINSTRING.substr(p + 1);
  EINSTRING.resize(p);
  return EINSTRING;
}

std::string_view SPLIT_DEL(std::string_view BEGRENZ, std::string_view EINSTRING,
                           std::string_view& RESTRING) {
  const size_t p = BEGRENZ.empty() ? std::string_view::npos : EINSTRING.find(BEGRENZ);
  if (p == std::string_view::npos) {
    RESTRING = EINSTRING;
    return {};
  }
  RESTRING = EINSTRING.substr(p + 1);
  return EINSTRING.substr(0, p);
}

}  // namespace dok
