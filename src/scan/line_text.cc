#include "scan/line_text.h"

#include <cstring>

namespace venkalo {

namespace {

// Whether `text` upper-cased equals the upper-case `phrase` (same length).
bool equalsUpperCased(std::string_view text, std::string_view phrase) {
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    if (upperByte(text[i]) != phrase[i]) return false;
  }
  return true;
}

constexpr std::string_view kOpening = "OPENED DOOR (";

}  // namespace

std::size_t phrasePosition(std::string_view line, std::string_view phrase) {
  if (phrase.size() > line.size()) return 0;
  std::size_t last = line.size() - phrase.size();
  for (std::size_t at = 0; at <= last; ++at) {
    if (equalsUpperCased(line.substr(at, phrase.size()), phrase)) return at + 1;
  }
  return 0;
}

// The phrase ends in "(", which no upper-casing changes: each "(" is found
// with memchr and only the twelve bytes before it are compared.
bool holdsDoorOpening(std::string_view line) {
  const std::string_view head = kOpening.substr(0, kOpening.size() - 1);
  for (std::size_t at = head.size(); at < line.size(); ++at) {
    const void* found = std::memchr(line.data() + at, '(', line.size() - at);
    if (found == nullptr) return false;
    at = static_cast<const char*>(found) - line.data();
    if (equalsUpperCased(line.substr(at - head.size()), head)) return true;
  }
  return false;
}

void assignUpperCased(std::string& into, std::string_view text) {
  into.assign(text);
  for (char& c : into) c = upperByte(c);
}

}  // namespace venkalo
