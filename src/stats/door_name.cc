#include "stats/door_name.h"

namespace venkalo {

bool makeShownSafe(std::string& name) {
  bool changed = false;
  for (char& c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == '@') {
      c = '?';
      changed = true;
    }
  }
  return changed;
}

bool makeControlBytesSafe(std::string& text) {
  bool changed = false;
  for (char& c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = '?';
      changed = true;
    }
  }
  return changed;
}

}  // namespace venkalo
