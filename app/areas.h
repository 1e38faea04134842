// The work areas of the import run by their roles. The run names an area only through Area; the
// work areas below number their slots, and this is the one place that turns a role into a slot.
#pragma once

#include "tables/dok_table.h"
#include "tables/workarea.h"

namespace dok {

enum class Area {
  kStaged = 1,      // tempdok, the staged announcements (and, briefly, the tables CREATE_DBF makes)
  kLines = 2,       // tempsatz, the input's lines
  kDok = kDokArea,  // the DOK table
};

inline int slot_of(Area a) {
  return static_cast<int>(a);
}
inline WorkArea& area_of(WorkAreas& areas, Area a) {
  return areas.area(slot_of(a));
}
inline void select_area(WorkAreas& areas, Area a) {
  areas.select(slot_of(a));
}
inline void close_area(WorkAreas& areas, Area a) {
  areas.close(slot_of(a));
}

}  // namespace dok
