#include "scan/line_window.h"

namespace venkalo {

// Three stores serve three lines, so one is free of the two older lines.
int LineWindow::freeStore() const {
  for (int store = 0; store < kLines; ++store) {
    if (storeOf_[1] != store && storeOf_[2] != store) return store;
  }
  return 0;  // not reached
}

// The lines are copied oldest first; the store chosen for each is one that
// no other line uses.
void LineWindow::keep() {
  for (int line = kLines - 1; line >= 0; --line) {
    if (storeOf_[line] != kViewed) continue;
    int store = 0;
    while (storeOf_[0] == store || storeOf_[1] == store || storeOf_[2] == store) ++store;
    stores_[store].assign(lines_[line]);
    lines_[line] = stores_[store];
    storeOf_[line] = store;
  }
}

// The previous line lies in another store or outside, so the copy does not
// overlap.
void LineWindow::repeatPrevious() {
  int store = freeStore();
  stores_[store].assign(lines_[1]);
  lines_[0] = stores_[store];
  storeOf_[0] = store;
}

void LineWindow::set(std::string_view current, std::string_view previous,
                     std::string_view secondPrevious) {
  std::array<std::string, kLines> copies = {std::string(current), std::string(previous),
                                            std::string(secondPrevious)};
  for (int line = 0; line < kLines; ++line) {
    stores_[line].swap(copies[line]);
    lines_[line] = stores_[line];
    storeOf_[line] = line;
  }
}

}  // namespace venkalo
