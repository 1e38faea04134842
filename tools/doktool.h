// doktool's commands register themselves here; doktool.cpp dispatches on the first argument.
#pragma once

#include <string>
#include <vector>

namespace dok::tool {

// args excludes the program name and the command word. Returns the exit code.
using CommandFn = int (*)(const std::vector<std::string>& args);

struct CommandRegistration {
  CommandRegistration(const char* name, const char* usage, CommandFn fn);
};

}  // namespace dok::tool
