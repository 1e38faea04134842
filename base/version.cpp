/*
 * Hands out the version text the build defines as DOK_VERSION.
 */
#include "base/version.h"

#ifndef DOK_VERSION
#error "DOK_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace dok {

const char* program_version() {
  return DOK_VERSION;
}

}  // namespace dok
