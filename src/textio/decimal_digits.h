// Numbers as decimal digit strings: the exact decimal expansion of a single
// and half-up rounding of digit strings, the ground of every number text.
#pragma once

#include <cstdint>
#include <string>

namespace venkalo {

// A non-negative number 0.digits x 10^point. The digits have no leading or
// trailing zeros; zero has no digits (and point 0).
struct DecimalDigits {
  std::string digits;
  int point = 0;
};

// The magnitude of a finite single: its exact decimal expansion rounded
// half up to 16 significant digits.
DecimalDigits singleDigits(float value);

// The magnitude of an integer, exactly.
DecimalDigits integerDigits(int32_t value);

// `number` rounded half up to its first `count` digits: when the first dropped
// digit is 5 or more the last remaining one goes up, carrying leftwards. A `count`
// of 0 or less rounds at the place of the (implicit zero) digits before the
// first.
DecimalDigits roundDigits(DecimalDigits number, int count);

}  // namespace venkalo
