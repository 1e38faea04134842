// A DOK table as another program of the suite leaves it, made for a test or benchmark: the
// DOK fields (tables/dok_schema.h) at the widths the test wants, the rows it lists, and on
// request the index, built as a run builds a missing one.
//
//   ASSERT_EQ(make_dok_table(disk, {.rows = {{.dok = "A01", .callsigns = "A01:DL1OLD"}}}), "");
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fs/file_system.h"
#include "tables/dates.h"
#include "tables/dok_schema.h"

namespace dok::testing {

struct DokRow {
  std::string lkz = "D";
  std::string dok{};
  std::string ortverband{};
  std::string callsigns{};
  std::string dok_dxcc{};
  std::string memo{};            // no memo when empty
  std::optional<bool> so_dok{};  // left blank when unset
  bool deleted = false;
  // Text for the further fields of DokTable::more_fields, by name.
  std::vector<std::pair<std::string, std::string>> more{};
};

struct DokTable {
  std::string name = "dok";
  DokFieldWidths widths{};
  FieldList more_fields{};  // after the nine DOK fields
  std::vector<DokRow> rows{};
  bool with_index = false;      // also name.ntx on the DOK key
  CivilDate today{2024, 1, 1};  // the header's date of last update
};

// Writes the table, its memo file and (with with_index) its index through disk, replacing
// files of those names. Returns "" when all went well, else the first fault's message.
std::string make_dok_table(FileSystem& disk, const DokTable& table);

}  // namespace dok::testing
