// The exact text forms of numbers and the value of a text: every file, name
// and report figure depends on these byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textio/run_error.h"

namespace venkalo {

// " 4", "-3", " 12345": the sign position (blank or "-"), then the digits.
std::string numberText(int16_t value);
// Seven significant digits, plain (" 1.666667", " .5") or exponent
// (" 1E+07") form.
std::string numberText(float value);

// numberText followed by one blank: the form of a number written as an item.
std::string numberItemText(int16_t value);

// The value of the number at the start of `text`; 0 when there is none.
// Raises RunError 6 beyond the double range, 13 for an unfitting type mark.
double textValue(std::string_view text);
// The same, but such a number gives 0 and its RunError in `failure`.
double textValue(std::string_view text, std::optional<RunError>& failure);

// Nearest integer, halves to even; RunError 6 outside -32768..32767.
int16_t roundToInteger(double value);
// Like roundToInteger, but a value beyond 16 bits gives nothing.
std::optional<int16_t> integerIfFits(double value);

// `value` rounded to the nearest single (halves to even); RunError 6 beyond
// the single range. How a number read into a single is stored.
float toSingle(double value);
// Like toSingle, but a value beyond the single range gives nothing.
std::optional<float> singleIfFits(double value);

// The greatest whole number not greater than `value`.
float floorValue(float value);

}  // namespace venkalo
