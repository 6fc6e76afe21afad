#include "textio/diagnostics.h"

#include "textio/os_file.h"
#include "textio/system_line_ends.h"

namespace venkalo {
namespace {

void appendShown(std::string& line, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      line += c;
    } else {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    }
  }
}

class DiscardedDiagnostics final : public Diagnostics {
 public:
  void report(const Diagnostic&) override {}
  bool wantsDetails() const override { return false; }
};

}  // namespace

Diagnostics& noDiagnostics() {
  static DiscardedDiagnostics none;
  return none;
}

std::string shownText(std::string_view text) {
  std::string shown;
  appendShown(shown, text);
  return shown;
}

std::string quotedText(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

std::string diagnosticLine(const Diagnostic& event) {
  std::string line = "venkalo: ";
  appendShown(line, event.where);
  line += ": ";
  appendShown(line, event.happened);
  line += "; ";
  appendShown(line, event.done);
  line += '\n';
  return line;
}

// Straight to the system, past any buffer: a line goes out whole and at
// once, between the report's own flushes. Its line ends are the system's.
void writeStandardError(std::string_view text) {
  osFiles().writeToStandardError(withSystemLineEnds(text));
}

void StandardErrorDiagnostics::report(const Diagnostic& event) {
  if (event.kind == Diagnostic::Kind::kDetail && !showDetails_) return;
  writeStandardError(diagnosticLine(event));
}

}  // namespace venkalo
