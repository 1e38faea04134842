// The version of both programs, for --version: the project version of the build ("1.0.0").
#pragma once

namespace dok {

const char* program_version();

}  // namespace dok
