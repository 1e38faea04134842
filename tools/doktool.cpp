// doktool: companion commands for the DOK table (sample, dump, check, reindex, language).
#include "tools/doktool.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace dok::tool {
namespace {

struct Command {
  const char* usage;
  CommandFn fn;
};

std::map<std::string, Command>& registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

}  // namespace

std::string table_base_name(std::string name) {
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dbf") == 0)
    name.resize(name.size() - 4);
  return name;
}

FaultAnswer StderrFaults::raise(const Fault& f) {
  const std::string os = fault_os_text(f);
  std::fprintf(stderr, "doktool %s: %s%s%s\n", command_.c_str(), fault_message(f).c_str(),
               os.empty() ? "" : " ", os.c_str());
  failed = true;
  return FaultAnswer::kDefault;
}

CommandRegistration::CommandRegistration(const char* name, const char* usage, CommandFn fn) {
  registry()[name] = Command{usage, fn};
}

}  // namespace dok::tool

int main(int argc, char** argv) {
  using dok::tool::registry;
  if (argc < 2 || registry().count(argv[1]) == 0) {
    std::fprintf(stderr, "usage: doktool COMMAND [ARGS]\ncommands:\n");
    for (const auto& [name, cmd] : registry()) std::fprintf(stderr, "  doktool %s\n", cmd.usage);
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  return registry().at(argv[1]).fn(args);
}
