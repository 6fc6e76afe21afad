#include "textio/diagnostics.h"
#include "testing/recorded_diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace venkalo {
namespace {

TEST(DiagnosticLineTest, ShapeAndEscapes) {
  struct Case {
    Diagnostic event;
    std::string line;
  };
  const Case cases[] = {
      {{Diagnostic::Kind::kProblem, "VENKALO.CFG", "3 items read", "the run visits nodes 1 to 3"},
       "venkalo: VENKALO.CFG: 3 items read; the run visits nodes 1 to 3\n"},
      {{Diagnostic::Kind::kProblem, "logs/caller\x1b[2J", "door \"A\tB\"", "x"},
       "venkalo: logs/caller\\x1B[2J: door \"A\\x09B\"; x\n"},
      {{Diagnostic::Kind::kDetail, std::string("a\0b", 3), "\x7F\x80\xFF", "\r\n"},
       "venkalo: a\\x00b: \\x7F\\x80\\xFF; \\x0D\\x0A\n"},
      // The bounds of what is shown as it stands: 0x20 to 0x7E.
      {{Diagnostic::Kind::kProblem, "\x1F\x20", "\x7E\x7F", "\x19"},
       "venkalo: \\x1F : ~\\x7F; \\x19\n"},
      {{Diagnostic::Kind::kProblem, "C:\\PCB\\CALLER1", "~ ", ""},
       "venkalo: C:\\PCB\\CALLER1: ~ ; \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(diagnosticLine(c.event), c.line) << c.line;
}

TEST(RecordedDiagnosticsTest, KeepsProblemsAndDetailsInOrder) {
  RecordedDiagnostics sink;
  Diagnostics& diagnostics = sink;
  diagnostics.problem("A", "first", "kept");
  diagnostics.detail("B", "second", "shown with details");
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0], (Diagnostic{Diagnostic::Kind::kProblem, "A", "first", "kept"}));
  EXPECT_EQ(sink.events[1], (Diagnostic{Diagnostic::Kind::kDetail, "B", "second", "shown with details"}));
}

}  // namespace
}  // namespace venkalo
