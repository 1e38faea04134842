// A fault handler for the fuzz targets: answers every fault with the default (give up the
// operation) and counts them.
#pragma once

#include "base/fault.h"

namespace dok {

class CountFaults : public FaultHandler {
 public:
  FaultAnswer raise(const Fault&) override {
    ++faults;
    return FaultAnswer::kDefault;
  }
  int faults = 0;
};

}  // namespace dok
