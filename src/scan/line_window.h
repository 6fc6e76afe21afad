// LineWindow: the scanner's last three lines. A viewed line is not copied
// until keep(); when that must happen is LogLines' rule (see log_lines.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace venkalo {

// Never cleared, not even between logs; all three lines are empty at start.
class LineWindow {
 public:
  LineWindow() = default;
  // A copy holds its lines in its own storage.
  LineWindow(const LineWindow& other) { *this = other; }
  LineWindow& operator=(const LineWindow& other) {
    set(other.current(), other.previous(), other.secondPrevious());
    return *this;
  }

  std::string_view current() const { return lines_[0]; }
  std::string_view previous() const { return lines_[1]; }
  std::string_view secondPrevious() const { return lines_[2]; }

  // The lines move back by one: the second-previous line drops out, and the
  // current line is empty until a new one is given.
  void shift() {
    lines_ = {std::string_view(), lines_[0], lines_[1]};
    storeOf_ = {kNone, storeOf_[0], storeOf_[1]};
  }
  // The current line is `line`, viewed where it lies.
  void view(std::string_view line) {
    lines_[0] = line;
    storeOf_[0] = kViewed;
  }
  // The current line is read by `read` into the window's own storage; a
  // read that finds no line (`read` gives false) or fails leaves the current
  // line as it was. Gives whether a line was read.
  template <class Read>
  bool readCurrent(Read read) {
    int store = freeStore();
    if (!read(stores_[store])) return false;
    lines_[0] = stores_[store];
    storeOf_[0] = store;
    return true;
  }
  // Every viewed line is copied into the window: the views may then go.
  void keep();
  // After a failed read: the current line is again the previous one.
  void repeatPrevious();
  // The three lines, as copies.
  void set(std::string_view current, std::string_view previous, std::string_view secondPrevious);

 private:
  static constexpr int kLines = 3;
  static constexpr int kViewed = -1;  // the line lies outside the window
  static constexpr int kNone = -2;    // the line is empty and needs no store

  // A store that holds none of the previous and second-previous lines.
  int freeStore() const;

  // Current, previous and second-previous line, each viewing either one of
  // the stores or the bytes where it lies (see storeOf_).
  std::array<std::string_view, kLines> lines_;
  std::array<int, kLines> storeOf_ = {kNone, kNone, kNone};
  std::array<std::string, kLines> stores_;
};

}  // namespace venkalo
