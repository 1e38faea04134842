// The import journal NAME.jnl: its byte layout, its records and their codec, and the reader that
// turns the file's bytes into what it holds. tables/journal.h has the journalling file system
// that writes it and the rollback and undo that apply it.
//
// All integers are little-endian and unsigned.
//
// The file:
//
//   offset  width  field
//   ------  -----  -----------------------------------------------------------------------
//        0      8  magic "DOKJNL2\n"
//        8    ...  records, one after the other, each synced before the next is written
//
// A record (its header has a check of its own, so that a damaged length is seen as damage):
//
//   offset   width  field
//   -------  -----  ----------------------------------------------------------------------
//        0      4  payload length n
//        4      4  sequence number: 0 for the first record, one more for each after it
//        8      1  type (JournalRecordType)
//        9      3  zero
//       12      4  header check: the low 32 bits of journal_checksum(bytes 0..11)
//       16      n  payload
//     16+n      8  payload check: journal_checksum(payload, n, seed = the header check)
//
// Payloads. The three files of table NAME are named by their index in kTableFiles: 0 NAME.dbt,
// 1 NAME.dbf, 2 NAME.ntx, in the journal's folder; the reader builds the names from the table's
// name and never takes one from the file.
//
//   kFiles (first and only there): the files before the import
//        0      1  file count (3)
//     per file, in index order:
//        +0     1  index
//        +1     4  name length m
//        +5     m  the file's name without its folder (only compared with the one built)
//      +5+m     1  1 when the file existed, 0 when not
//      +6+m     8  its size
//     +14+m     4  header length h (at most the size)
//     +18+m     h  its header bytes (see kTableFiles for the part an import may change)
//
//   kGroup (any number, after kFiles): one group's original bytes, synced before the group
//   reaches the files
//     per file (3), at 9 * index:
//        +0     8  the largest size the import may leave the file at
//        +8     1  1 when the import removed it or renamed another file over it (all of its
//                  original bytes are then in the journal)
//        27     4  image count
//     per image, from 31 on:
//        +0     1  file index (0..2)
//        +1     8  offset (the image lies inside the file's original size)
//        +9     4  length l
//       +13     l  the original bytes
//
//   kCommit (once, after the groups): the import finished
//     per file (3):
//        +0     1  1 when the file exists
//        +1     8  its size
//        +9     8  commit_checksum of what an undo would put back or cut away
//
//   kUndo (once, after kCommit; empty): an undo has begun; it ends by removing the journal.
//
// Reading. A record whose checks fail, or that comes out of sequence, is either the tail a stop
// left (each record is synced before the next is written, so only the last can be unfinished) or
// damage: it is the tail when no whole record (both checks good) starts anywhere after it, and
// the tail is then ignored. Otherwise the journal is damaged and nothing is acted upon. A journal
// whose records are whole but name other files, or do not decode, is foreign.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_system.h"
#include "tables/journal_extents.h"

namespace dok {

inline constexpr const char* kJournalExtension = ".jnl";
inline constexpr char kJournalMagic[] = "DOKJNL2\n";
inline constexpr size_t kJournalMagicSize = 8;
inline constexpr size_t kRecordHeaderSize = 16;
inline constexpr size_t kRecordCheckSize = 8;

enum class JournalRecordType : uint8_t {
  kFiles = 'H',
  kGroup = 'G',
  kCommit = 'C',
  kUndo = 'U',
};

// The three files of a table, in index order (the order a group writes them in), with the part
// of their header an import may change.
struct TableFile {
  const char* extension;
  uint32_t live_begin, live_end;
};
inline constexpr TableFile kTableFiles[] = {
    {".dbt", 0, 4},   // the next free block
    {".dbf", 1, 8},   // the date of the last change and the record count
    {".ntx", 0, 12},  // flags, version, root and free list
};
inline constexpr size_t kTableFileCount = std::size(kTableFiles);

// "dok" -> "dok.jnl"; (table, i) -> the table's file of index i ("dok", 1 -> "dok.dbf").
std::string journal_name(const std::string& table);
std::string table_file_name(const std::string& table, size_t index);

// The 64-bit checksum of the journal's records and of the files in the commit mark.
uint64_t journal_checksum(const void* data, size_t n, uint64_t seed = 0);

// --- Records ---

struct FilesRecord {
  struct Entry {
    uint8_t index = 0;
    std::string name;
    bool existed = false;
    uint64_t size = 0;
    std::string header;
  };
  std::vector<Entry> files;
};
std::string encode_files(const FilesRecord& r);
bool decode_files(std::string_view payload, FilesRecord* out);

struct GroupRecord {
  struct Extent {
    uint64_t bound = 0;
    bool replaced = false;
  };
  struct Image {
    uint8_t file = 0;
    uint64_t offset = 0;
    std::string bytes;
  };
  std::vector<Extent> files;
  std::vector<Image> images;
};
// The images go into a group as they are taken (append_image), so a group is encoded from the
// extents and those bytes.
void append_image(std::string* images, uint8_t file, uint64_t offset, std::string_view bytes);
std::string encode_group(const std::vector<GroupRecord::Extent>& files, uint32_t image_count,
                         std::string_view images);
bool decode_group(std::string_view payload, GroupRecord* out);

struct CommitRecord {
  struct Final {
    bool exists = false;
    uint64_t size = 0;
    uint64_t checksum = 0;
  };
  std::vector<Final> files;
};
std::string encode_commit(const CommitRecord& r);
bool decode_commit(std::string_view payload, CommitRecord* out);

// A whole record: header, payload and check.
std::string frame_record(JournalRecordType type, uint32_t sequence, std::string_view payload);

// --- Reading ---

// What a journal file holds, as read back.
struct JournalContents {
  struct FileInfo {
    bool existed = false;
    uint64_t size = 0;
    std::string header;     // the first bytes before the import
    uint64_t bound = 0;     // the largest size the import may have left
    bool replaced = false;  // removed or renamed over by the import, all of it in the journal
  };
  using Image = GroupRecord::Image;
  using Final = CommitRecord::Final;
  std::vector<FileInfo> files;   // kTableFileCount of them
  std::vector<Image> images;     // original bytes, headers included, each range once
  std::vector<Final> committed;  // the commit mark; empty without one
  bool undo_begun = false;
  uint64_t whole_end = 0;      // where the whole records end (a torn tail begins)
  uint32_t next_sequence = 0;  // the sequence number of a record written there
};

enum class JournalStatus {
  kNone,       // no journal
  kOpen,       // an import that did not commit: to be rolled back
  kCommitted,  // the last import, finished: it can be undone
  kUndoBegun,  // an undo that did not finish: to be finished
  kForeign,    // no journal of ours, or one that names other files than the table's three
  kDamaged,    // ours, but damaged (or out of order) before its last record
};

// Reads the bytes of the journal of `table` (its name without folder is what the files record
// is compared with). kOpen, kCommitted or kUndoBegun with *out filled, else kForeign or
// kDamaged.
JournalStatus decode_journal(std::string_view bytes, const std::string& table,
                             JournalContents* out);

// --- The commit mark's checksum ---

// Reads exactly n bytes at offset (a short read is kReadFault).
int read_exactly(File& f, uint64_t offset, size_t n, std::string* out);

// The checksum of what an undo would put back or cut away, as the file holds it now: the bytes
// of the ranges `saved` (the journal holds their originals) and those from `orig` (the original
// size) to `size`. No other byte counts: a change elsewhere is not the import's, and an undo
// leaves it.
int commit_checksum(File& f, const ByteRanges& saved, uint64_t orig, uint64_t size, uint64_t* out);

}  // namespace dok
