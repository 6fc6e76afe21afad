// Plain reference forms that only tests use: each states a rule in its
// simplest words, for checking the program's own (faster or split) forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/time_text.h"

namespace venkalo {

// Letters a to z become A to Z; every other byte stays.
std::string upperCase(std::string_view text);

// numberText(float) followed by one blank: a single written as an item.
std::string numberItemText(float value);

// Position (from 1) of the first occurrence of `phrase` in `text`; 0 if absent.
std::size_t positionOf(std::string_view text, std::string_view phrase);

// A report's time column as one text (8 characters when the values fit):
// one row's, adding to `totals`, and the totals line's.
std::string doorTimeText(int16_t minutes, TimeTotals& totals);
std::string totalTimeText(TimeTotals& totals);

}  // namespace venkalo
