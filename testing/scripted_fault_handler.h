// A fault handler for tests: answers from a script.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "base/call_trace.h"
#include "base/fault.h"

namespace dok {

// For tests: records every fault; settles the quiet cases like the real handler, then answers
// from the script in order, and throws RunQuit once the script is empty.
class ScriptedFaultHandler : public FaultHandler {
 public:
  ScriptedFaultHandler() = default;
  explicit ScriptedFaultHandler(std::deque<FaultAnswer> script) : script_(std::move(script)) {}
  FaultAnswer raise(const Fault& f) override;

  std::vector<Fault> faults;  // every fault raised, quiet ones included
  bool network_error = false;
  // When set: for every fault, the report lines of this call trace as it stood then.
  const CallTrace* trace = nullptr;
  std::vector<std::string> trace_reports;

 private:
  std::deque<FaultAnswer> script_;
};

}  // namespace dok
