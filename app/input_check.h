// Is the chosen file an announcements text at all? Checked on its first block before anything
// is created or the log erased, so that a table, memo or index file, or random bytes, chosen
// by mistake is refused instead of becoming records of garbage DOKs.
//
//   kBinary            a byte 0x00..0x1F other than tab, LF, form feed, CR and 0x1A in the
//                      first 8192 bytes: NUL and the other control bytes stand in every table,
//                      memo and index header and in random bytes, never in a text written by
//                      hand or by a spreadsheet
//   kNoAnnouncement    text, but none of its lines in the first block holds six fields (five
//                      ";"), so no line could be an announcement
//   kText              anything else, the empty file and a file of empty lines included; CR LF,
//                      LF or CR line ends, Windows-1252 umlauts, a UTF-8 byte-order mark and a
//                      last line without a line end are all text
#pragma once

#include <string_view>

namespace dok {

enum class InputKind { kText, kBinary, kNoAnnouncement };

constexpr size_t kInputCheckBytes = 8192;

// The kind of the first bytes of a file (at most kInputCheckBytes of them).
InputKind input_kind(std::string_view first_block);

}  // namespace dok
