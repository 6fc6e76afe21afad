// BoardClock: the date and time texts that a board writes into its caller log,
// for a minute counted from midnight of January 1 of a chosen year.
#pragma once

#include <cstdint>
#include <string_view>

namespace venkalo {

class BoardClock {
 public:
  explicit BoardClock(int startYear);

  // "MM-DD-YY" of the day that holds `minute` (Gregorian, leap years included).
  std::string_view dateText(std::int64_t minute);
  // "HH:MM" of `minute`.
  std::string_view timeText(std::int64_t minute);

 private:
  std::int64_t firstDay_;     // days from 1970-01-01 to the first day
  std::int64_t cachedDay_ = -1;
  char date_[8];
  char time_[5];
};

}  // namespace venkalo
