// The fault handler of the run: settles the quiet cases, shows the error box for every other
// fault and answers what the user chose. Quit writes the report with the call trace and throws
// RunQuit(1), which unwinds to main().
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/call_trace.h"
#include "base/fault.h"

namespace dok {

// Whatever shows the error box and reads the choice.
class ErrorBoxUi {
 public:
  virtual ~ErrorBoxUi() = default;
  // Shows the box with text (lines separated by ";") and the buttons until a button is chosen
  // or the box is left; returns the button's index, or a negative number when it was left (Esc).
  virtual int choose(const std::string& text, const std::vector<std::string>& buttons) = 0;
};

// The report of step "Quit": CR LF, the message, a blank and the OS text when there is one,
// then the call trace, innermost first. No line end after the last line. Control characters of
// the message (a file name holding escape sequences) are made visible (text/visible.h).
std::string fault_report(const Fault& f, const CallTrace& trace);

// True when the command line holds //NOALERT, in any letter case.
bool has_noalert(int argc, const char* const* argv);

class FatalErrorHandler : public FaultHandler {
 public:
  // ui may be null, or swapped later (the box needs the console, which starts after the
  // handler); without one the handler behaves as with //NOALERT. report receives the report
  // text on Quit.
  FatalErrorHandler(CallTrace& trace, bool noalert, std::function<void(const std::string&)> report)
      : trace_(trace), noalert_(noalert), report_(std::move(report)) {}

  void set_ui(ErrorBoxUi* ui) { ui_ = ui; }
  FaultAnswer raise(const Fault& f) override;

  bool network_error() const { return network_error_; }

 private:
  CallTrace& trace_;
  bool noalert_;
  std::function<void(const std::string&)> report_;
  ErrorBoxUi* ui_ = nullptr;
  bool network_error_ = false;
};

}  // namespace dok
