// Goes down only: no complaint.
#include "tables/dbf.h"
#include "console/console.h"
