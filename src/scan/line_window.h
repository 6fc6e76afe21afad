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
  std::string_view current() const { return slot(0).text(); }
  std::string_view previous() const { return slot(1).text(); }
  std::string_view secondPrevious() const { return slot(2).text(); }

  // The lines move back by one: the second-previous line drops out and the
  // current one stays as it was until a new current line is given.
  void shift() { current_ = (current_ + 1) % kLines; }
  // The current line is `line`, viewed where it lies until keep().
  void view(std::string_view line);
  // The current line's own storage, for a line that is read into it; the
  // current line is then what the storage holds.
  std::string& storage();
  // Every viewed line is copied into the window: the views may then go.
  void keep();
  // After a failed read: the current line is again the previous one.
  void repeatPrevious();
  // The three lines, as copies.
  void set(std::string_view current, std::string_view previous, std::string_view secondPrevious);

 private:
  static constexpr int kLines = 3;

  struct Slot {
    std::string own;
    std::string_view viewed;
    bool isViewed = false;
    std::string_view text() const { return isViewed ? viewed : std::string_view(own); }
  };

  // The slot `back` lines before the current one.
  Slot& slot(int back) { return slots_[(current_ + kLines - back) % kLines]; }
  const Slot& slot(int back) const { return slots_[(current_ + kLines - back) % kLines]; }

  std::array<Slot, kLines> slots_;
  int current_ = 0;
};

}  // namespace venkalo
