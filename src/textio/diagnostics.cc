#include "textio/diagnostics.h"

#include <algorithm>

#include "textio/os_file.h"
#include "textio/system_line_ends.h"

namespace venkalo {
namespace {

void appendHex(std::string& line, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  line += "\\x";
  line += kHex[byte >> 4];
  line += kHex[byte & 0xF];
}

// The length of the well-formed UTF-8 sequence of two to four bytes at the
// start of `text` (no overlong form, no surrogate, nothing above U+10FFFF),
// and the code point it holds; 0 when there is none.
std::size_t utf8Sequence(std::string_view text, char32_t& point) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = at(0);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4                                ? 4
                                                                                     : 0;
  if (length == 0 || text.size() < length) return 0;
  point = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (at(i) & 0x3F);
  }
  bool shortest = length == 2 || (length == 3 && point >= 0x800) || (length == 4 && point >= 0x10000);
  if (!shortest || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
  return length;
}

// What a terminal acts on rather than shows: the C1 controls and the marks
// and embeddings that turn the direction of the text around them.
bool actedOnByTerminals(char32_t point) {
  return (point >= 0x80 && point <= 0x9F) || point == 0x061C || point == 0x200E || point == 0x200F ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

void appendShown(std::string& line, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      line += text[i++];
      continue;
    }
    char32_t point = 0;
    std::size_t length = byte >= 0x80 ? utf8Sequence(text.substr(i), point) : 0;
    if (length > 0 && !actedOnByTerminals(point)) {
      line.append(text.substr(i, length));
    } else {
      length = std::max<std::size_t>(length, 1);
      for (std::size_t k = 0; k < length; ++k) appendHex(line, static_cast<unsigned char>(text[i + k]));
    }
    i += length;
  }
}

class DiscardedDiagnostics final : public Diagnostics {
 public:
  void report(const Diagnostic&) override {}
  bool wantsDetails() const override { return false; }
};

}  // namespace

// One object serves all callers; it has no state, so sharing it mixes nothing up.
Diagnostics& noDiagnostics() {
  static DiscardedDiagnostics none;
  return none;
}

bool isWellFormedUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t point = 0;
    std::size_t length = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : utf8Sequence(text.substr(i), point);
    if (length == 0) return false;
    i += length;
  }
  return true;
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

// The line feed is added after the escaping, so it is the only raw one: a line feed within a part
// becomes \x0A and cannot split the event.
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
