// LineWindow: the scanner's last three lines. A line taken in the channel's
// block is only viewed there until keep() copies it into the window.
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

  std::string_view current() const { return slots_[order_[0]].text; }
  std::string_view previous() const { return slots_[order_[1]].text; }
  std::string_view secondPrevious() const { return slots_[order_[2]].text; }

  // The lines move back by one: the second-previous line drops out and the
  // current one stays as it was until a new current line is given.
  void shift() { order_ = {order_[2], order_[0], order_[1]}; }
  // The current line is `line`, viewed where it lies until keep().
  void view(std::string_view line) { slots_[order_[0]].text = line; }
  // The current line is read by `read` into the window's own storage; a
  // read that fails leaves the current line as it was.
  template <class Read>
  void readCurrent(Read read) {
    Slot& now = slots_[order_[0]];
    read(now.own);
    now.text = now.own;
  }
  // Every viewed line is copied into the window: the views may then go.
  void keep();
  // After a failed read: the current line is again the previous one.
  void repeatPrevious();
  // The three lines, as copies.
  void set(std::string_view current, std::string_view previous, std::string_view secondPrevious);

 private:
  static constexpr int kLines = 3;

  // A line: its own storage, and the text, which views either that storage
  // or the bytes where the line lies.
  struct Slot {
    std::string own;
    std::string_view text;
  };

  // The slots of the current, previous and second-previous line.
  std::array<int, kLines> order_ = {0, 1, 2};
  std::array<Slot, kLines> slots_;
};

}  // namespace venkalo
