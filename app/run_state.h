// What an import run holds between its steps, typed: the settings start-up takes (language,
// colours, trace switch, the special characters of the console), the counts of the merge, the
// screen saved at start (the announcement that the staging writes and the merge reads is
// app/announcement.h). Nothing here is looked up by name; the colour settings file sets only the
// settings it may name (apply_colour_file_value).
//
// Reading a name as the run reads a field it does not hold a handle for (lookup_field): a
// field of the table in the selected work area, else BASE 14/1003 "Variable does not exist"
// (retry only), asked again on retry. That is the fault a table that did not open shows when the
// run first reads one of its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/fault.h"
#include "console/screen.h"
#include "console/special_chars.h"
#include "tables/field_ref.h"
#include "tables/value.h"

namespace dok {

struct MemValue;

// The run's settings: language.ini, farben.mem and the console's code page give them.
struct RunSettings {
  bool english = true;  // BLANGENGLISH
  bool trace = true;    // B_DEBUG: trace lines go to the log
  // FARBE_STD (the screen's colours), FARBE_ERR, FARBE_MELD, FARBE_HELP: colour strings.
  std::string colour_std, colour_error, colour_message, colour_help;
  std::string code_page;  // CODE_PAGE: "CP437" or "UTF-8"
  SpecialChars letters;   // the German letters in the console's bytes
  // --preview, or F3 in the file list: the whole run, and the tables left as they were.
  bool preview = false;

  const char* say(const char* en, const char* de) const { return english ? en : de; }
};

// The merge's counts, and the lines the staging rejected.
struct RunCounts {
  uint64_t found = 0;     // N_TREFFER: staged announcements whose DOK was there
  uint64_t added = 0;     // N_NEU: new DOK records
  uint64_t calls = 0;     // N_UPD_CALL: call-sign fields extended
  uint64_t memos = 0;     // N_UPD_MEMO: memos extended
  uint64_t rejected = 0;  // input lines not merged (each logged with its reason)
  uint64_t empty = 0;     // empty input lines (only blanks and separators), skipped
};

// What a preview found, in the order the run met it; texts in our code page. Filled only while
// the run is a preview.
struct PreviewReport {
  struct NewDok {  // a DOK the import would add
    std::string dok, occasion, call;
    int32_t first_day = 0, last_day = 0;  // 0: no day
  };
  struct AddedCall {  // a call sign the import would add to a DOK's CALLSIGNS or memo
    std::string dok, call;
  };
  struct RejectedLine {  // an input line the import would not merge
    uint64_t line = 0;
    std::string reason;  // as the log says it
  };
  std::vector<NewDok> new_doks;
  std::vector<AddedCall> added_calls;
  std::vector<RejectedLine> rejected;
};

// The screen and cursor as start-up found them, put back at the end.
struct SavedScreen {
  ScreenImage image;
  int row = 0;
  int col = 0;
};

// A value of farben.mem applied to the settings it may set: the four colours (texts), the trace
// switch and the language (logicals). A value of another type, and a name that is none of these,
// change nothing. Names are stored to ten characters and compared in any case, so "BLANGENGLI"
// is the language. True when the value was taken.
bool apply_colour_file_value(const MemValue& value, RunSettings* settings);

// The field `name` of the table in the selected work area, or the fault above.
Value lookup_field(WorkAreas& areas, FaultHandler& faults, std::string_view name);
// The same in the work area given.
Value lookup_field(WorkArea& area, FaultHandler& faults, std::string_view name);

// A field a pass reads (and writes) on every record, found once in its work area, whichever
// area is selected: while the area still holds that table the field is read directly;
// otherwise the read is lookup_field in that area, with its fault, and a write goes by the name
// through the area (FieldRef).
class LookupRef {
 public:
  LookupRef(WorkArea& area, FaultHandler& faults, std::string_view name);

  // The value as text (the blank text for another kind), valid until the area's record changes
  // or moves, or the next read.
  std::string_view text();
  void put_text(std::string_view text) { field_.put_text(text); }

 private:
  WorkArea& area_;
  FaultHandler& faults_;
  std::string name_;
  FieldRef field_;
  std::string held_;
};

}  // namespace dok
