#include "scan/line_window.h"

namespace venkalo {

void LineWindow::view(std::string_view line) {
  Slot& now = slot(0);
  now.viewed = line;
  now.isViewed = true;
}

std::string& LineWindow::storage() {
  Slot& now = slot(0);
  now.isViewed = false;
  return now.own;
}

void LineWindow::keep() {
  for (Slot& each : slots_) {
    if (!each.isViewed) continue;
    each.own.assign(each.viewed);
    each.isViewed = false;
  }
}

// The previous line lies in another slot, so the copy does not overlap.
void LineWindow::repeatPrevious() { storage().assign(previous()); }

void LineWindow::set(std::string_view current, std::string_view previous,
                     std::string_view secondPrevious) {
  std::string lines[kLines] = {std::string(current), std::string(previous),
                               std::string(secondPrevious)};
  for (int back = 0; back < kLines; ++back) {
    slot(back).own.swap(lines[back]);
    slot(back).isViewed = false;
  }
}

}  // namespace venkalo
