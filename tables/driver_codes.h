// The table driver's faults: one subsystem, "DBFNTX", for a table (.dbf), its memo file (.dbt)
// and its index (.ntx) alike, and one list of the subcodes that name the failing operation. The
// general code (base/fault.h) says what kind of fault it is; the pair shows as "DBFNTX/1012".
#pragma once

namespace dok::dbfntx {

constexpr const char* kSubsystem = "DBFNTX";

// The subcodes, as those of the other subsystems (base/fault.h, tables/sdf.h).
constexpr int kSubOpenTable = 1001;
constexpr int kSubOpenMemo = 1002;
constexpr int kSubOpenIndex = 1003;
constexpr int kSubCreateTable = 1004;
constexpr int kSubCreateIndex = 1006;
constexpr int kSubRead = 1010;
constexpr int kSubWrite = 1011;
constexpr int kSubCorrupt = 1012;
constexpr int kSubJournal = 1030;  // the import journal does not fit the table's files
constexpr int kSubArgument = 1014;
constexpr int kSubDataType = 1020;
constexpr int kSubDataWidth = 1021;
constexpr int kSubReadOnly = 1025;
constexpr int kSubKeyValue = 1026;
constexpr int kSubNoIndex = 1201;  // a seek in a table without an index

}  // namespace dok::dbfntx
