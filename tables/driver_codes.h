// The table driver's faults: one subsystem, "DBFNTX", for a table (.dbf), its memo file (.dbt)
// and its index (.ntx) alike, and one list of the subcodes that name the failing operation. The
// general code (base/fault.h) says what kind of fault it is; the pair shows as "DBFNTX/1012".
#pragma once

namespace dok::dbfntx {

constexpr const char* kSubsystem = "DBFNTX";

enum SubCode : int {
  kSubOpenTable = 1001,
  kSubOpenMemo = 1002,
  kSubOpenIndex = 1003,
  kSubCreateTable = 1004,
  kSubCreateIndex = 1006,
  kSubRead = 1010,
  kSubWrite = 1011,
  kSubCorrupt = 1012,
  kSubArgument = 1014,
  kSubDataType = 1020,
  kSubDataWidth = 1021,
  kSubReadOnly = 1025,
  kSubKeyValue = 1026,
  kSubNoIndex = 1201,  // a seek in a table without an index
};

}  // namespace dok::dbfntx
