// DBF table files: the tables every program of the station log shares, so every byte below is
// fixed and what we write must read back the same in the other programs. This header holds the
// byte layout and its codecs (header, field descriptors, field values); tables/dbf.h the open
// table that reads and writes records through them.
//
// File layout, no gaps:
//   header (32 bytes) | field descriptors (32 bytes each) | 0x0D 0x00 | records | 0x1A
//
// Header, little-endian:
//   off  width  meaning
//     0    1    version: 0x03 no memo, 0x83 with a DBT memo file (accepted: see accepted_version)
//     1    3    date of last update: year - 1900, month, day
//     4    4    record count (kept in step with every append; on open the count comes from
//                the file size, header_count() gives the one written here)
//     8    2    header length = 32 + 32 * fields + 2; records start here
//    10    2    record length = 1 + sum of widths (recomputed from the descriptors on open)
//    12   16    reserved: 0 when created, else kept as read
//    28    1    table flags: bit 0 kept as read, other bits written 0
//    29    1    code page mark: 0 when created, else kept as read
//    30    2    reserved: 0 when created, else kept as read
//
// Field descriptor:
//   off  width  meaning
//     0   11    name, up to 10 characters, upper case, 0x00-filled (byte 10 always 0x00)
//    11    1    type letter: C N D L M (others are accepted on open, see accepted_type)
//    12    4    reserved, 0
//    16    1    width; for C the low byte of the width
//    17    1    decimals for N; for C the high byte of the width (so C may be 1..65535 wide)
//    18   14    flags, auto-increment counter and step, reserved: all 0
//
// Record: byte 0 is the deletion flag (0x20 live, 0x2A '*' deleted), then the fields in
// descriptor order, the first at offset 1. Field encodings:
//   C  the bytes, blank-padded to the width
//   N  decimal text right-aligned with leading blanks ("  0"); all blanks read as 0; too wide a
//      number is stored as '*' in every byte and raises a data-width fault
//   D  "YYYYMMDD", or eight blanks for the empty date; anything but eight digits that make a
//      real day reads as empty (3- and 4-byte D fields hold the day number, little-endian)
//   L  'T' or 'F'; reads true for T t Y y, false for anything else (a fresh blank included)
//   M  the memo's first block as right-aligned decimal text, ten blanks for no memo
// A blank record is 0x20 in every byte.
//
// Worked example: tempsatz.dbf (one field SATZ_INHAL C 256) freshly created is 67 bytes:
//   03 YY MM DD | 00000000 | 42 00 | 01 01 | 20 x 00 | "SATZ_INHAL" 00 'C' 00000000 00 01 00 ...
//   | 0D 00 | 1A
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/little_endian.h"
#include "tables/dates.h"
#include "tables/field.h"
#include "tables/value.h"

namespace dok::dbf {

constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionMemo = 0x83;
constexpr char kHeaderEnd = 0x0D;
constexpr char kEofMark = 0x1A;
constexpr char kLive = ' ';
constexpr char kDeleted = '*';
constexpr uint32_t kMaxLength = 65535;  // header and record length are 16-bit
constexpr size_t kMaxNameLength = 10;

// Header offsets.
constexpr size_t kOffCount = 4;
constexpr size_t kOffHeaderLength = 8;
constexpr size_t kOffRecordLength = 10;
constexpr size_t kOffFlags = 28;

// The header fields are little-endian; these are the one helper of base/, by the names callers
// of the table code know them.
using dok::get_le16;
using dok::get_le32;
using dok::put_le16;
using dok::put_le32;

bool accepted_version(uint8_t v);
bool accepted_type(char t);

// Normalises a field for creation: name stripped of leading blanks, upper-cased and cut to 10,
// type upper-cased, widths by type (D 8 unless 3 or 4, L 1, M 10). False when the type is not
// one a table can be created with, or an N field is 256 or more wide.
bool normalise_field(FieldDesc* f);

// Sets what a header rewrite sets in the 32 bytes at h: the date of last update, the count, the
// header and record lengths, and the table flags but bit 0; the rest stays as it is.
void stamp_header(char* h, CivilDate today, uint32_t count, uint32_t header_length,
                  uint32_t record_length);

// The 32 bytes of a field's descriptor, written to d.
void encode_descriptor(const FieldDesc& f, char* d);
// The field the 32 bytes at d describe (offset 0); its type is not checked.
FieldDesc decode_descriptor(const char* d);

// Field values of every type but M (whose field holds a memo block, tables/dbt.h).
enum class FieldFit {
  kFits,
  kWrongKind,  // a value of another kind than the field's
  kTooWide,    // a number too wide for its field: the cell is '*' in every byte
};
// Whether a field of this type holds its value as the bytes themselves, blank-padded: C and the
// kinds we only carry as bytes, every type but N, F, D, L and M.
constexpr bool holds_bytes(char type) {
  return type != 'N' && type != 'F' && type != 'D' && type != 'L' && type != 'M';
}
// The value as the field's width bytes in *cell.
FieldFit encode_field(const FieldDesc& f, const Value& v, std::string* cell);
// The value the field's bytes s hold.
Value decode_field(const FieldDesc& f, std::string_view s);

// The eight-byte date form "YYYYMMDD": eight blanks for the empty date, for any number that
// is no valid day and for a day of year 0; read back, anything but eight digits that make a real
// day is the empty date.
std::string format_date8(int32_t day);
int32_t parse_date8(std::string_view s);

}  // namespace dok::dbf
