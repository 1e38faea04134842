// Screen-model code that draws with the terminal library itself: the layers test must name it.
#include <curses.h>
#include "console/console.h"
