// The encoding of an announcements file, decided once from the whole file before any line of it
// is taken: a file written as UTF-8 (a spreadsheet's "CSV UTF-8" export, with or without the
// byte-order mark) and one written in the Windows code page hold the same letters as different
// bytes, and a line read in the wrong one is garbled.
//
//   UTF-8             the file starts with the byte-order mark EF BB BF, or every byte of it
//                     is well-formed UTF-8 and at least one character takes several bytes
//   Windows-1252      anything else: plain ASCII, Windows umlauts, stray high bytes
#pragma once

#include <string>
#include <string_view>

namespace dok {

enum class InputEncoding { kWindows1252, kUtf8 };

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Fed the file's bytes block by block, in order, from its first byte.
class EncodingSniffer {
 public:
  void feed(std::string_view block);
  // The decision over everything fed so far, taken as the whole file.
  InputEncoding encoding() const;

 private:
  std::string head_;     // the first bytes, up to the length of the byte-order mark
  std::string pending_;  // the end of the last block from a byte that may begin a cut sequence
  bool valid_ = true;
  bool multibyte_ = false;
};

}  // namespace dok
