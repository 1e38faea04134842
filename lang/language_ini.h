// The language settings file: one line, "English" or "Deutsch", in language.ini of the current
// directory. Read once at start-up, written only by the language dialog. Nothing here shows a
// message or raises a fault: a failed read falls back to the default language, a failed write
// is the caller's to report.
#pragma once

#include <cstddef>
#include <string>

#include "fs/file_system.h"

namespace dok {

inline constexpr const char* kLanguageIniName = "language.ini";

// "English" for true, "Deutsch" for false.
std::string BOOL2CLANG(bool bpsprache = true);

// The first line of the file h, read from its current position: the bytes up to the first LF,
// a NUL, the end of the file or a read error, with every CR and LF removed. h is read in blocks,
// so its position ends up past the line. A line longer than `limit` bytes (after the CRs are
// dropped) stops the reading there and comes back as its first limit + 1 bytes: long enough to
// differ from every word of at most `limit` bytes, short enough that no file makes us hold or
// read it all.
std::string LANG_READ_TEXT(File& h, size_t limit = 64);

// The language flag in language.ini: true for a first line of exactly "English", false for
// exactly "Deutsch" (byte for byte, CRs anywhere in the line don't count), cplangdef for
// anything else, a missing file or one that can't be opened for reading.
bool READ_LANGINI(FileSystem& fs, bool cplangdef = true);

// Replaces language.ini by the 9 bytes BOOL2CLANG(cplang) + CR LF, synced. The OS code of the
// first step that failed (the erase, the create, the write, the sync or the close): a file that
// can't be erased is left as it is, one erased and then not written may be missing or short.
[[nodiscard]] int WRIT_LANGINI(FileSystem& fs, bool cplang = true);

}  // namespace dok
