#include "textio/field_format.h"

#include <cmath>

#include "textio/decimal_digits.h"
#include "textio/run_error.h"

namespace venkalo {

namespace {

// What a pattern says: positions before the point (I), whether it has a
// point (P), the digits after it (F), and whether it groups thousands (G).
struct FieldPattern {
  int before = 0;
  bool point = false;
  int decimals = 0;
  bool grouped = false;
};

FieldPattern parsePattern(std::string_view text) {
  FieldPattern pattern;
  for (char c : text) {
    if (c == '.') {
      pattern.point = true;
    } else if (pattern.point) {
      pattern.decimals += c == '#' ? 1 : 0;
    } else {
      ++pattern.before;
      pattern.grouped = pattern.grouped || c == ',';
    }
  }
  return pattern;
}

// The digit of `number` at the place of 10^place.
char digitAt(const DecimalDigits& number, int place) {
  int index = number.point - 1 - place;
  bool inside = index >= 0 && index < static_cast<int>(number.digits.size());
  return inside ? number.digits[index] : '0';
}

// The `count` integer digits, with a comma between groups of three.
std::string integerPart(const DecimalDigits& number, int count, bool grouped) {
  std::string text;
  for (int place = count - 1; place >= 0; --place) {
    text += digitAt(number, place);
    if (grouped && place > 0 && place % 3 == 0) text += ',';
  }
  return text;
}

std::string fractionPart(const DecimalDigits& number, int decimals) {
  std::string text = ".";
  for (int place = -1; place >= -decimals; --place) text += digitAt(number, place);
  return text;
}

// The field of a magnitude: rounded half up to the pattern's decimals,
// right-aligned, or marked "%" and shown whole when it does not fit.
std::string layOut(const FieldPattern& pattern, const DecimalDigits& magnitude,
                   bool negative) {
  DecimalDigits number = roundDigits(magnitude, magnitude.point + pattern.decimals);
  int k = number.digits.empty() || number.point < 0 ? 0 : number.point;
  int needed = k + (pattern.grouped && k > 0 ? (k - 1) / 3 : 0) + (negative ? 1 : 0);
  bool fits = needed <= pattern.before;
  int blanks = (fits ? pattern.before : needed) - needed - (k == 0 ? 1 : 0);
  std::string text = fits ? "" : "%";
  text.append(blanks > 0 ? blanks : 0, ' ');
  if (negative) text += '-';
  text += k == 0 ? "0" : integerPart(number, k, pattern.grouped);
  if (pattern.point) text += fractionPart(number, pattern.decimals);
  return text;
}

}  // namespace

std::string formatField(std::string_view pattern, int16_t value) {
  return layOut(parsePattern(pattern), integerDigits(value), value < 0);
}

std::string formatField(std::string_view pattern, float value) {
  if (!std::isfinite(value)) throw RunError(kOverflow);
  return layOut(parsePattern(pattern), singleDigits(value), value < 0);
}

}  // namespace venkalo
