// RecordedDiagnostics: a sink that keeps every event, details included, for
// tests and fuzz targets that check what a run would tell the sysop.
#pragma once

#include <vector>

#include "textio/diagnostics.h"

namespace venkalo {

class RecordedDiagnostics : public Diagnostics {
 public:
  void report(const Diagnostic& event) override { events.push_back(event); }
  bool wantsDetails() const override { return true; }
  std::vector<Diagnostic> events;
};

}  // namespace venkalo
