#include "tables/dok_table.h"

#include <algorithm>

#include "tables/dbf_format.h"
#include "tables/driver_codes.h"
#include "text/cp858.h"

namespace dok {

std::unique_ptr<NtxIndex> build_dok_index(TableEnv& env, DbfTable& table, const std::string& name,
                                          std::string_view alias, const BuildProgress& progress,
                                          uint32_t records) {
  RecordReader read = [&table](uint32_t n, std::string* image) {
    return table.read_record(n, image);
  };
  return NtxIndex::create(env, name, kDokKeyExpression, table.fields(), alias,
                          std::min(records, table.record_count()), read, progress);
}

bool create_dok_index(WorkAreas& areas, const BuildProgress& progress, uint32_t records) {
  WorkArea& wa = areas.current();
  if (!wa.in_use()) {
    wa.go_top();  // raises the work area's fault
    return false;
  }
  std::unique_ptr<NtxIndex> idx =
      build_dok_index(areas.env(), *wa.table(), kDokTableName, wa.alias(), progress, records);
  if (!idx) return false;
  wa.set_order(std::move(idx));
  wa.go_top();
  return true;
}

uint32_t OPEN_DOK(WorkAreas& areas) {
  areas.select(kDokArea);
  WorkArea& wa = areas.current();
  if (wa.open(kDokTableName)) {
    std::unique_ptr<NtxIndex> idx =
        NtxIndex::open(areas.env(), std::string(kDokTableName) + kIndexExtension,
                       wa.table()->fields(), wa.alias());
    if (idx) {
      wa.set_order(std::move(idx));
      wa.go_top();
    }
  }
  return wa.field_width("DOK");
}

void EXAKTSEEK(WorkAreas& areas, std::string_view csuche, bool soft) {
  WorkArea& wa = areas.current();
  if (!wa.in_use()) {
    wa.seek(csuche, soft);  // raises the work area's fault
    return;
  }
  DbfTable& table = *wa.table();
  if (table.order() == nullptr) {
    areas.env().faults.raise(
        make_fault(dbfntx::kSubsystem, gen::kNotIndexed, dbfntx::kSubNoIndex, {}, "EXAKTSEEK"));
    return;
  }
  const size_t k = table.order()->value_length();
  std::string key(csuche.substr(0, k));
  key.resize(k, ' ');
  wa.seek(key, soft);
}

bool dok_key_info(WorkAreas& areas, std::string* expression, size_t* key_length) {
  WorkArea& wa = areas.current();
  if (!wa.in_use() || wa.table()->order() == nullptr) return false;
  *expression = wa.table()->order()->key_expression();
  *key_length = wa.table()->order()->value_length();
  return true;
}

uint32_t dok_field_width(File& dbf) {
  char head[dbf::kHeaderSize];
  size_t got = 0;
  if (dbf.read_at(0, head, sizeof head, &got) != os::kOk || got != sizeof head) return 0;
  const uint32_t header_length = dbf::get_le16(head + dbf::kOffHeaderLength);
  for (uint64_t at = dbf::kHeaderSize; at + dbf::kDescriptorSize <= header_length;
       at += dbf::kDescriptorSize) {
    char d[dbf::kDescriptorSize];
    if (dbf.read_at(at, d, sizeof d, &got) != os::kOk || got != sizeof d) return 0;
    if (d[0] == dbf::kHeaderEnd) return 0;
    const FieldDesc f = dbf::decode_descriptor(d);
    if (cp858::upper(f.name) == "DOK") return f.type == 'C' ? f.width : 0;
  }
  return 0;
}

}  // namespace dok
