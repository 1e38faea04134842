// An order over a table's records kept by an index file. The work area holding the table asks
// it where to go (top, next, seek) and tells it about every record it writes back, so the
// index stays in step with the table.
//
// Record images passed in are the raw record bytes, deletion flag first, as the table stores
// them. Record numbers count from 1; 0 stands for the end position (past the last key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dok {

class RecordOrder {
 public:
  virtual ~RecordOrder() = default;

  virtual std::string key_expression() const = 0;
  virtual size_t key_length() const = 0;
  // Length of the key expression's value on the table (the sum of its field widths), what a
  // search value is cut or padded to; it may differ from key_length(). Worked out once, when
  // the order was opened: a search does not parse the expression again.
  virtual size_t value_length() const { return key_length(); }
  // The key a record image carries under this order.
  virtual std::string key_of(std::string_view record) const = 0;

  // First record in key order, or 0 when the index is empty.
  virtual uint32_t first() = 0;
  // Record after (current_key, current_recno) in key order, or 0 past the last.
  virtual uint32_t next(uint32_t current_recno, std::string_view current_record) = 0;
  // Seeks key (shorter keys match as prefixes). Hard: the first entry whose key starts with
  // key, else 0. Soft: that entry, else the first greater one, else 0. *found tells whether
  // the entry landed on matches.
  virtual uint32_t seek(std::string_view key, bool soft, bool* found) = 0;

  // Called by the table after a seek landed on record recno, with the record as the table
  // holds it (empty when the table has no such record). The record must carry the key of the
  // entry landed on; when it does not, the index was not built on this table (another table's,
  // an older copy, damaged entries): the order raises its corruption fault and returns false,
  // and nothing may be done on the strength of that seek.
  [[nodiscard]] virtual bool confirm_landing(uint32_t recno, std::string_view record) {
    (void)recno;
    (void)record;
    return true;
  }

  // The table wrote a record. old_record is empty for a record appended since it was last
  // written; the index then enters its key. For a changed record the index moves the entry only
  // when the key changed. False when the index could not follow (its fault raised); it is then
  // out of step with the table and takes no further changes.
  [[nodiscard]] virtual bool record_written(uint32_t recno, std::string_view old_record,
                                            std::string_view new_record) = 0;

  // Writes out what is pending and releases the file.
  virtual void close() = 0;
};

}  // namespace dok
