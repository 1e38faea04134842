#include "settings/fatal_handler.h"

#include <cctype>
#include <string_view>

#include "base/stop_request.h"
#include "text/visible.h"

namespace dok {

std::string fault_report(const Fault& f, const CallTrace& trace) {
  // File names and operations come from outside; their control characters are shown, not sent.
  std::string out = "\r\n" + visible_controls(fault_message(f));
  const std::string os = fault_os_text(f);
  if (!os.empty()) out += ' ' + os;
  out += trace.report_lines();
  return out;
}

bool has_noalert(int argc, const char* const* argv) {
  constexpr std::string_view kWord = "//NOALERT";
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view arg(argv[i]);
    if (arg.size() != kWord.size()) continue;
    bool same = true;
    for (size_t k = 0; k < arg.size() && same; ++k) {
      same = std::toupper(static_cast<unsigned char>(arg[k])) == kWord[k];
    }
    if (same) return true;
  }
  return false;
}

FaultAnswer FatalErrorHandler::raise(const Fault& f) {
  FaultAnswer quiet;
  if (quiet_answer(f, &quiet, &network_error_)) return quiet;

  std::string text = fault_message(f);
  const std::string os = fault_os_text(f);
  if (!os.empty()) text += ";" + os;
  // The box's buttons, in the order it shows them; the answer is told by its place, not its
  // label.
  enum class Button { kQuit, kRetry, kDefault };
  std::vector<Button> offered{Button::kQuit};
  if (f.can_retry) offered.push_back(Button::kRetry);
  if (f.can_default) offered.push_back(Button::kDefault);
  std::vector<std::string> buttons;
  for (const Button b : offered)
    buttons.push_back(b == Button::kQuit ? "Quit" : b == Button::kRetry ? "Retry" : "Default");

  // Once the run is being stopped nobody may be there to answer: the fault is reported.
  if (!noalert_ && ui_ != nullptr && stop::requested() == 0) {
    before_wait();
    int choice;
    do {
      choice = ui_->choose(text, buttons);
    } while (choice < 0 || choice >= static_cast<int>(buttons.size()));
    switch (offered[static_cast<size_t>(choice)]) {
      case Button::kRetry:
        return FaultAnswer::kRetry;
      case Button::kDefault:
        return FaultAnswer::kDefault;
      case Button::kQuit:
        break;
    }
  }
  if (report_) report_(fault_report(f, trace_));
  throw RunQuit{1};
}

}  // namespace dok
