// The run's two scratch tables and their fields, in one place: tempsatz holds the input's lines
// as read, tempdok the announcements of the sound ones (left for inspection after the run). The
// staging creates both from the lists here and judges a line by the widths of their fields; the
// staging writes tempdok and the merge reads it through StagedRecord.
#pragma once

#include <array>
#include <span>
#include <string>

#include "app/announcement.h"
#include "tables/field_ref.h"
#include "tables/workarea.h"

namespace dok {

// A field of a scratch table: name, type letter and width (a date's width 0 is the table's 8).
struct ScratchField {
  const char* name;
  const char* type;
  int width;
};

// The line table: each input line as read, before it is judged.
inline constexpr const char* kLineTable = "tempsatz";
inline constexpr ScratchField kLineField{"SATZ_INHAL", "C", 256};
inline constexpr std::array<ScratchField, 1> kLineFields{kLineField};

// The staged announcements (the staging table of the run, DB).
inline constexpr const char* kStagingTable = "tempdok";
inline constexpr ScratchField kStagedDok{"IMP_DOK", "C", 20};
inline constexpr ScratchField kStagedOccasion{"IMP_ANLASS", "C", 100};
inline constexpr ScratchField kStagedCall{"IMP_CALLS", "C", 15};
inline constexpr ScratchField kStagedFirstDay{"IMP_F_DATE", "D", 0};
inline constexpr ScratchField kStagedLastDay{"IMP_T_DATE", "D", 0};
inline constexpr ScratchField kStagedSecondDok{"IMP_B_DOK", "C", 10};
inline constexpr std::array<ScratchField, 6> kStagedFields{
    kStagedDok, kStagedOccasion, kStagedCall, kStagedFirstDay, kStagedLastDay, kStagedSecondDok};

// Creates the scratch table `name` with `fields` in the selected work area (CREATE_DBF), which
// is empty again on return. Scratch tables are not synced: they live for one run.
void create_scratch_table(WorkAreas& areas, const std::string& name,
                          std::span<const ScratchField> fields);

// The record of tempdok in the work area given, its fields found once.
class StagedRecord {
 public:
  explicit StagedRecord(WorkArea& area);

  // A new record holding the fields; without it (its fault raised) nothing is put, so nothing
  // lands in another record.
  void append(const LineFields& f);
  // The current record's fields as tempdok holds them (texts padded to their widths), valid
  // until the record moves or changes.
  LineFieldsView read();

 private:
  WorkArea& area_;
  FieldRef dok_, occasion_, call_, first_day_, last_day_, second_dok_;
};

}  // namespace dok
