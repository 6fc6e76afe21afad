#include "scan/line_window.h"

namespace venkalo {

// A slot whose text views its own storage is kept already.
void LineWindow::keep() {
  for (Slot& slot : slots_) {
    if (slot.text.data() == slot.own.data() && slot.text.size() == slot.own.size()) continue;
    slot.own.assign(slot.text);
    slot.text = slot.own;
  }
}

// The previous line lies in another slot, so the copy does not overlap.
void LineWindow::repeatPrevious() {
  Slot& now = slots_[order_[0]];
  now.own.assign(previous());
  now.text = now.own;
}

void LineWindow::set(std::string_view current, std::string_view previous,
                     std::string_view secondPrevious) {
  std::string lines[kLines] = {std::string(current), std::string(previous),
                               std::string(secondPrevious)};
  for (int back = 0; back < kLines; ++back) {
    Slot& slot = slots_[order_[back]];
    slot.own.swap(lines[back]);
    slot.text = slot.own;
  }
}

}  // namespace venkalo
