// Little-endian integers in file bytes: every table, memo and index header field goes through
// these, never through a struct laid over the bytes. p points at the field's first byte,
// of any byte type (char in the table code, uint8_t in the index code).
#pragma once

#include <cstdint>

namespace dok {

inline uint16_t get_le16(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

inline uint32_t get_le32(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

inline uint64_t get_le64(const void* p) {
  const auto* b = static_cast<const unsigned char*>(p);
  return static_cast<uint64_t>(get_le32(b)) | static_cast<uint64_t>(get_le32(b + 4)) << 32;
}

inline void put_le16(void* p, uint16_t v) {
  auto* b = static_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
}

inline void put_le32(void* p, uint32_t v) {
  auto* b = static_cast<unsigned char*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void put_le64(void* p, uint64_t v) {
  auto* b = static_cast<unsigned char*>(p);
  put_le32(b, static_cast<uint32_t>(v));
  put_le32(b + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace dok
