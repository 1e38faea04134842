// Opens a table with its memo file from fuzzer bytes for reading and reads every field of every
// record; then opens it for writing, appends a record with a memo and closes (writing header
// and memo header back).
// Input: 2 bytes little-endian length of the table file, the table file, the memo file.
#include <cstddef>
#include <cstdint>

#include "settings/fault.h"
#include "tables/context.h"
#include "tables/dbf.h"
#include "tables/mem_file_system_fuzz.h"

namespace {

class Giveup : public dok::FaultHandler {
 public:
  dok::FaultAnswer raise(const dok::Fault&) override { return dok::FaultAnswer::kDefault; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t table_len = std::min<size_t>(data[0] | data[1] << 8, size - 2);
  dok::fuzz::MemFileSystem fs;
  fs.files["t.dbf"].assign(reinterpret_cast<const char*>(data + 2), table_len);
  fs.files["t.dbt"].assign(reinterpret_cast<const char*>(data + 2 + table_len),
                           size - 2 - table_len);
  Giveup faults;
  dok::TableEnv env{fs, faults, [] { return dok::CivilDate{2021, 8, 7}; }};
  // Read as a reader does (a table opened for writing must add up first, which most inputs
  // do not), then opened again for the append.
  auto t = dok::DbfTable::open(env, "t", dok::DbfTable::OpenOptions{true});
  if (!t) return 0;
  // Bounded by the file: every record lies inside it.
  for (t->go_top(); !t->eof(); t->skip()) {
    (void)t->deleted();
    for (size_t i = 0; i < t->fields().size(); ++i) (void)t->get(i);
  }
  t->close();
  t = dok::DbfTable::open(env, "t");
  if (!t) return 0;
  if (t->append_blank()) {
    for (size_t i = 0; i < t->fields().size(); ++i) {
      const dok::FieldDesc& f = t->fields()[i];
      switch (f.type) {
        case 'N':
          t->put(i, dok::Value::number(12345.678));
          break;
        case 'D':
          t->put(i, dok::Value::date(2459434));
          break;
        case 'L':
          t->put(i, dok::Value::logical(true));
          break;
        default:
          t->put(i, dok::Value::text("fuzz memo\rline"));
          break;
      }
    }
  }
  t->close();
  return 0;
}
