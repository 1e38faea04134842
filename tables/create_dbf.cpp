#include "tables/create_dbf.h"

#include <algorithm>

#include "fs/names.h"
#include "tables/driver_codes.h"
#include "text/cp858.h"

namespace dok {

namespace {

FieldList strukt_fields() {
  FieldList f(4);
  f[0] = {"FIELD_NAME", 'C', 10, 0, 0};
  f[1] = {"FIELD_TYPE", 'C', 1, 0, 0};
  f[2] = {"FIELD_LEN", 'N', 3, 0, 0};
  f[3] = {"FIELD_DEC", 'N', 3, 0, 0};
  return f;
}

std::string trim_right(std::string s) {
  size_t e = s.find_last_not_of(' ');
  s.resize(e == std::string::npos ? 0 : e + 1);
  return s;
}

}  // namespace

void APPEND_FIELD(WorkAreas& areas, const std::string& N, const std::string& T, int L, int D) {
  WorkArea& wa = areas.current();
  if (!wa.append_blank()) return;
  wa.put("FIELD_NAME", Value::text(N));
  wa.put("FIELD_TYPE", Value::text(T));
  wa.put("FIELD_LEN", Value::number(L));
  wa.put("FIELD_DEC", Value::number(D));
}

void CREATE_DBF(WorkAreas& areas, const std::string& DBF_NEUNAM, int A_DBF_FEZ,
                const std::vector<std::string>& A_DBF_FE, const std::vector<std::string>& A_DBF_TY,
                const std::vector<int>& A_DBF_FEL, DbfTable::OpenOptions options) {
  TableEnv& env = areas.env();
  WorkArea& wa = areas.current();
  wa.close();
  // A strukt.dbf left behind is replaced by the create below, whatever this says.
  (void)env.fs.erase(kStruktName);

  constexpr DbfTable::OpenOptions kScratch{.scratch = true};  // strukt lives for this call only
  if (!wa.create(kStruktName, strukt_fields(), kScratch)) return;
  size_t count = A_DBF_FEZ > 0 ? static_cast<size_t>(A_DBF_FEZ) : 0;
  count = std::min({count, A_DBF_FE.size(), A_DBF_TY.size(), A_DBF_FEL.size()});
  for (size_t i = 0; i < count; ++i) {
    int width = A_DBF_FEL[i];
    std::string type = A_DBF_TY[i];
    // FIELD_LEN holds three digits; a wider character field is carried as FIELD_DEC * 256 +
    // FIELD_LEN, which is how the new table's width is read back below.
    bool wide_char = width > 999 && !type.empty() && (type[0] == 'C' || type[0] == 'c');
    if (wide_char)
      APPEND_FIELD(areas, A_DBF_FE[i], type, width % 256, width / 256);
    else
      APPEND_FIELD(areas, A_DBF_FE[i], type, width);
  }
  wa.close();

  if (!wa.open(kStruktName, kScratch)) return;
  FieldList fields;
  bool ok = true;
  for (wa.go_top(); !wa.eof(); wa.skip()) {
    FieldDesc f;
    f.name = trim_right(wa.get("FIELD_NAME").as_text());
    std::string type = wa.get("FIELD_TYPE").as_text();
    f.type = type.empty() ? ' ' : type[0];
    double len = wa.get("FIELD_LEN").as_number();
    double dec = wa.get("FIELD_DEC").as_number();
    f.width = len > 0 ? static_cast<uint32_t>(len) : 0;
    f.decimals = dec > 0 ? static_cast<uint32_t>(dec) : 0;
    if ((f.type == 'C' || f.type == 'c') && f.decimals != 0) {
      f.width += f.decimals * 256;
      f.decimals = 0;
    }
    if (!dbf::normalise_field(&f)) ok = false;
    fields.push_back(f);
  }
  wa.close();

  if (!ok) {
    env.faults.raise(make_fault(dbcmd::kSubsystem, gen::kArgument, dbfntx::kSubArgument,
                                names::with_default_extension(DBF_NEUNAM, ".dbf")));
  } else if (wa.create(DBF_NEUNAM, fields, options)) {
    wa.close();
  }
  // A scratch table of this call only: one that stays is replaced by the next call.
  (void)env.fs.erase(kStruktName);
}

}  // namespace dok
