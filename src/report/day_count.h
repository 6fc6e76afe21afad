// dayCount: the days between two DateTexts (mm-dd-yy), by a month table
// without leap years. The same date and consecutive dates both give 1.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace venkalo {

// Days of months 1 to 12; February always has 28.
inline constexpr std::array<int16_t, 12> kMonthDays = {31, 28, 31, 30, 31, 30,
                                                       31, 31, 30, 31, 30, 31};

// The day number of `last` minus that of `first`, 0 raised to 1. A last year
// below the first year counts in the next century; the count is clamped to
// 16 bits. Never fails.
int16_t dayCount(std::string_view first, std::string_view last);

}  // namespace venkalo
