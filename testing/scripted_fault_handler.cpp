#include "testing/scripted_fault_handler.h"

namespace dok {

FaultAnswer ScriptedFaultHandler::raise(const Fault& f) {
  faults.push_back(f);
  if (trace != nullptr) trace_reports.push_back(trace->report_lines());
  FaultAnswer answer;
  if (quiet_answer(f, &answer, &network_error)) return answer;
  before_wait();  // as the box does before it waits for the user
  if (script_.empty()) throw RunQuit{1};
  answer = script_.front();
  script_.pop_front();
  return answer;
}

}  // namespace dok
