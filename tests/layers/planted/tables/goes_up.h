// A table header that reaches up into the run: the layers test must name this line.
#pragma once
#include "app/import_run.h"
