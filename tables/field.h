// A field of a table as its header describes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dok {

struct FieldDesc {
  std::string name;    // upper case, at most 10 characters
  char type = 'C';     // C, N, D, L, M (others as the header holds them)
  uint32_t width = 0;  // character fields may be wider than 255 (width byte + 256 * decimals byte)
  uint32_t decimals = 0;  // 0 for a wide character field
  uint32_t offset = 0;    // byte offset within the record; the deletion flag is byte 0
};

using FieldList = std::vector<FieldDesc>;

}  // namespace dok
