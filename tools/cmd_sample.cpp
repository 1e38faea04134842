// doktool sample DIR: a DOK table to try the import on, with an announcements file beside it.
//
// DIR/dok.dbf + dok.dbt: LKZ C 1, DOK C 5, ORTVERBAND C 40, DOK_VON D, DOK_BIS D,
//   CALLSIGNS C 60, SO_DOK L, DOK_DXCC C 3, DOK_MEMO M, BEMERKUNG C 20 (the import never
//   touches it). A few dozen club DOKs with memos, two earlier special DOKs, one deleted
//   record, one DOK held in lower case, umlauts in names. No index: the import builds it.
// DIR/sonderdok.txt: announcements in Windows bytes with CR LF line ends: a known DOK with a
//   new call sign, new special DOKs, one of them twice, and the lower-case DOK in capitals.
// Everything but the header's update date is the same on every run.
#include <cstdio>
#include <string>
#include <vector>

#include "base/fault.h"
#include "fs/native_file_system.h"
#include "tables/dates.h"
#include "tables/dbf.h"
#include "tables/dok_schema.h"
#include "tables/table_env.h"
#include "text/cp858.h"
#include "text/visible.h"
#include "tools/doktool.h"

namespace dok::tool {
namespace {

struct Dok {
  const char* lkz;
  const char* dok;
  // The texts are UTF-8 here; the table gets them in code page 858.
  const char* name;
  const char* calls;
  const char* memo;  // lines separated by CR
  bool special = false;
  int32_t from = 0, to = 0;
  const char* note = "";
  bool deleted = false;
};

int32_t d(int y, int m, int day) {
  return day_number(y, m, day);
}

std::vector<Dok> sample_doks() {
  return {
      {"D", "A01", "Aalen", "A01:DL0AA A01:DK1AB", "OV Aalen\rClubabend jeden 2. Freitag"},
      {"D", "A02", "Achern", "A02:DL0AC", "OV Achern"},
      {"D", "A05", "Balingen", "A05:DL0BL", "OV Balingen\rQSL via Büro"},
      {"D", "A07", "Bruchsal", "A07:DF0BS", "OV Bruchsal"},
      {"D", "A12", "Freudenstadt", "A12:DL0FDS", "OV Freudenstadt", false, 0, 0, "Relais DB0FDS"},
      {"D", "A13", "Friedrichshafen", "A13:DL0FN A13:DK0FN", "OV Friedrichshafen"},
      {"D", "A15", "Göppingen", "A15:DL0GP", "OV Göppingen"},
      {"D", "A27", "Lörrach", "A27:DL0LOE", "OV Lörrach\rDreiländerecke"},
      {"D", "B01", "Amberg", "B01:DL0AM", "OV Amberg"},
      {"D", "B05", "Deggendorf", "B05:DL0DEG", "OV Deggendorf"},
      {"D", "B13", "Kelheim", "B13:DL0KEH", "OV Kelheim (aufgelöst)", false, 0, 0, "aufgelöst 2019",
       true},
      {"D", "B23", "Regensburg", "B23:DL0RG B23:DK0RB", "OV Regensburg"},
      {"D", "C01", "Bad Tölz", "C01:DL0BT", "OV Bad Tölz"},
      {"D", "C12", "München-Nord", "C12:DL0MN C12:DF1MN", "OV München-Nord\rFieldday im Juni"},
      {"D", "C18", "München-Süd", "C18:DL0MS", "OV München-Süd"},
      {"D", "C25", "Rosenheim", "C25:DL0RO", "OV Rosenheim"},
      {"D", "F05", "Darmstadt", "F05:DL0DA", "OV Darmstadt"},
      {"D", "F12", "Gießen", "F12:DL0GI", "OV Gießen"},
      {"D", "G01", "Aachen", "G01:DL0AC", "OV Aachen"},
      {"D", "G05", "Bergisch Gladbach", "G05:DL0BG", "OV Bergisch Gladbach"},
      {"D", "H02", "Braunschweig", "H02:DL0BS", "OV Braunschweig"},
      {"D", "H07", "Göttingen", "H07:DL0GOE", "OV Göttingen"},
      {"D", "I03", "Bremen", "I03:DL0HB", "OV Bremen"},
      {"D", "K01", "Kaiserslautern", "K01:DL0KL", "OV Kaiserslautern"},
      {"D", "L04", "Dortmund", "L04:DL0DO", "OV Dortmund"},
      {"D", "M01", "Hamburg-Altona", "M01:DL0HA", "OV Hamburg-Altona"},
      {"D", "N22", "Düsseldorf", "N22:DL0DUS", "OV Düsseldorf"},
      {"D", "P33", "Friedrichshafen-See", "P33:DL0FS", "OV Friedrichshafen-See"},
      {"D", "Q04", "Saarbrücken", "Q04:DL0SB", "OV Saarbrücken"},
      {"D", "R01", "Dresden", "R01:DL0DR", "OV Dresden"},
      {"D", "S50", "Leipzig", "S50:DL0LE", "OV Leipzig"},
      {"D", "x01", "Übungsrunde (Kleinschreibung)", "x01:DL0UB", "Testeintrag"},
      {"D", "Y13", "Berlin-Köpenick", "Y13:DL0BK", "OV Berlin-Köpenick"},
      {"D", "Z11", "Kiel", "Z11:DL0KI", "OV Kiel"},
      {"D", "70JFD", "70 Jahre Funkfreunde Donau", "A01:DL70JFD",
       "Sonder-DOK: 70JFD\r70 Jahre Funkfreunde Donau\r\rDL70JFD  A01   01.01.2022-31.12.2022",
       true, d(2022, 1, 1), d(2022, 12, 31)},
      {"D", "WRTC", "Weltmeisterschaft Funk", "C12:DA0WRTC",
       "Sonder-DOK: WRTC\rWeltmeisterschaft Funk\r\rDA0WRTC  C12   09.07.2018-15.07.2018", true,
       d(2018, 7, 9), d(2018, 7, 15)},
      {"O", "W01", "Wien (ÖVSV)", "W01:OE1XA", "Landesverband Wien"},
  };
}

// Windows-1252: 0xE4 ä, 0xF6 ö, 0xFC ü, 0xDC Ü, 0xDF ß.
const char* const kAnnouncements[] = {
    "A01;Jubil\xE4umsjahr Ortsverband Aalen;DL9AAA;01.01.2025;31.12.2025;A01",
    "75FFS;75 Jahre Funkfreunde S\xFC"
    "dstadt;DL75FFS;01.06.2025;30.11.2025;C12",
    "HAM25;Gro\xDF"
    "e Funkausstellung am See;DF0HAM;26.06.2025;28.06.2025;P33",
    "75FFS;75 Jahre Funkfreunde S\xFC"
    "dstadt;DK75FFS;01.06.2025;30.11.2025;C18",
    "X01;\xDC"
    "bungsrunde in Gro\xDF"
    "buchstaben;DL1XYZ;01.02.2025;28.02.2025;X01",
    "B13;Wiedergr\xFCndung Kelheim;DL2BBB;01.09.2025;31.12.2025;B13",
};

bool write_announcements(FileSystem& fs, const std::string& name) {
  std::string text;
  for (const char* line : kAnnouncements) text += std::string(line) + "\r\n";
  std::unique_ptr<File> f;
  if (fs.create(name, &f) != os::kOk) return false;
  return f->write_at(0, text.data(), text.size()) == os::kOk && f->close() == os::kOk;
}

int sample(const std::vector<std::string>& args) {
  if (const int rc = make_directories(args[0]); rc != os::kOk) {
    std::fprintf(stderr, "doktool sample: cannot create %s (OS code %d)\n",
                 visible_controls(args[0]).c_str(), rc);
    return 1;
  }
  auto fs = make_native_file_system(args[0]);
  StderrFaults faults("sample");
  TableEnv env{*fs, faults, local_today};
  // An index of an earlier sample would no longer fit.
  if (const int rc = fs->erase("dok.ntx"); rc != os::kOk && rc != os::kFileNotFound) {
    std::fprintf(stderr, "doktool sample: cannot remove dok.ntx (OS code %d)\n", rc);
    return 1;
  }
  auto t = DbfTable::create(env, "dok.dbf", dok_fields({}, {{"BEMERKUNG", 'C', 20, 0, 0}}));
  if (!t) return 1;
  for (const Dok& k : sample_doks()) {
    if (!t->append_blank()) return 1;  // the fault is on standard error
    t->put(0, Value::text(k.lkz));
    t->put(1, Value::text(k.dok));
    t->put(2, Value::text(cp858::from_utf8(k.name)));
    t->put(3, Value::date(k.from));
    t->put(4, Value::date(k.to));
    t->put(5, Value::text(k.calls));
    t->put(6, Value::logical(k.special));
    t->put(7, Value::text(std::string(k.lkz) == "D" ? "DL" : "OE"));
    t->put(8, Value::text(cp858::from_utf8(k.memo)));
    t->put(9, Value::text(cp858::from_utf8(k.note)));
    if (k.deleted) t->del();
  }
  // One memo written twice, so the memo file holds a block no record refers to any more, as a
  // file that has been in use does.
  t->go_to(1);
  t->put(8, Value::text(t->get(8).as_text() + cp858::from_utf8("\rQSL via Büro")));
  if (!t->close() || faults.failed) return 1;
  if (!write_announcements(*fs, "sonderdok.txt")) {
    std::fprintf(stderr, "doktool sample: cannot write %s/sonderdok.txt\n", args[0].c_str());
    return 1;
  }
  std::printf("%s: dok.dbf, dok.dbt (%zu DOKs), sonderdok.txt (%zu announcements)\n",
              args[0].c_str(), sample_doks().size(), std::size(kAnnouncements));
  return 0;
}

const CommandRegistration kSample(
    "sample",
    {"sample DIR", "make DIR with a small DOK table and announcements",
     "Makes the directory DIR when it is missing and writes a small DOK table there\n"
     "(dok.dbf, dok.dbt) and a file of announcements, sonderdok.txt, to try dokimport\n"
     "on. Files of these names in DIR are replaced, and a dok.ntx there is removed.\n"
     "\n"
     "Exit 0, 1 when a file cannot be written, 2 on wrong arguments.\n"},
    1, sample);

}  // namespace
}  // namespace dok::tool
