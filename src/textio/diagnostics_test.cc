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
      // Well-formed UTF-8 reads as itself: Cyrillic, accents, CJK, an emoji.
      {{Diagnostic::Kind::kProblem, "\xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0/CALLER1", "\xC3\x89lan",
        "\xE6\x97\xA5 \xF0\x9F\x98\x80"},
       "venkalo: \xD0\x94\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB0/CALLER1: \xC3\x89lan; \xE6\x97\xA5 \xF0\x9F\x98\x80\n"},
      // What a terminal acts on stays escaped though well-formed: C1 controls
      // (U+0080, U+009B, U+009F), direction marks (U+061C, U+200F, U+202E,
      // U+2066); U+00A0 and U+2010 beside them are shown.
      {{Diagnostic::Kind::kProblem, "\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0", "\xD8\x9C\xE2\x80\x8F\xE2\x80\x90",
        "\xE2\x80\xAE\xE2\x81\xA6"},
       "venkalo: \\xC2\\x80\\xC2\\x9B\\xC2\\x9F\xC2\xA0: \\xD8\\x9C\\xE2\\x80\\x8F\xE2\x80\x90; "
       "\\xE2\\x80\\xAE\\xE2\\x81\\xA6\n"},
      // Bytes of no well-formed sequence: CP437 and Latin-1 text, a lead
      // byte cut short, an overlong form, a surrogate, beyond U+10FFFF.
      {{Diagnostic::Kind::kProblem, "\x90lan \xC9lan", "\xD0 \xE6\x97", "\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80"},
       "venkalo: \\x90lan \\xC9lan: \\xD0 \\xE6\\x97; \\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(diagnosticLine(c.event), c.line) << c.line;
}

TEST(RecordedDiagnosticsTest, KeepsProblemsAndDetailsInOrder) {
  RecordedDiagnostics sink;
  // problem and detail belong to the base class and reach the sink through the virtual report.
  Diagnostics& diagnostics = sink;
  diagnostics.problem("A", "first", "kept");
  diagnostics.detail("B", "second", "shown with details");
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0], (Diagnostic{Diagnostic::Kind::kProblem, "A", "first", "kept"}));
  EXPECT_EQ(sink.events[1], (Diagnostic{Diagnostic::Kind::kDetail, "B", "second", "shown with details"}));
}

}  // namespace
}  // namespace venkalo
