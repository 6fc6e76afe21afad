// The number forms on arbitrary values: textValue of any text completes or
// raises 6 or 13; numberText reads back to its value within seven digits;
// formatField is as wide as its pattern unless marked "%", never ends with a
// blank, and shows the value rounded to its decimals.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_board.h"
#include "textio/field_format.h"
#include "textio/number_text.h"
#include "textio/run_error.h"

using namespace venkalo;

namespace {

struct Pattern {
  const char* text;
  std::size_t width;
  int decimals;
};
const Pattern kPatterns[] = {
    {"##", 2, 0}, {"#,###", 5, 0}, {"##,###", 6, 0}, {"###,###", 7, 0}, {"###.##", 6, 2}};

void checkTextValue(const std::string& text) {
  try {
    textValue(text);
  } catch (const RunError& error) {
    if (error.number() != kOverflow && error.number() != kTypeMismatch) {
      fuzz::violated("textValue raised an unexpected error");
    }
  }
}

void checkNumberText(float value) {
  std::string text = numberText(value);
  if (text.empty() || (text[0] != ' ' && text[0] != '-')) fuzz::violated("no sign position");
  if (text.back() == ' ') fuzz::violated("numberText ends with a blank");
  double back = textValue(text);
  if (std::fabs(back - value) > std::fabs(static_cast<double>(value)) * 5.0001e-7) {
    fuzz::violated("numberText does not read back to its value");
  }
}

// The field's number with its commas and mark removed.
double fieldValue(const std::string& field) {
  std::string digits;
  for (char c : field) {
    if (c != ',' && c != '%') digits += c;
  }
  return textValue(digits);
}

template <class T>
void checkField(const Pattern& pattern, T value) {
  std::string field = formatField(pattern.text, value);
  if (field.empty() || field.back() == ' ') fuzz::violated("field ends with a blank");
  if (field[0] != '%' && field.size() != pattern.width) fuzz::violated("field of the wrong width");
  if (field[0] == '%' && field.size() <= pattern.width) fuzz::violated("needless overflow mark");
  double shown = fieldValue(field);
  double step = 0.5 * std::pow(10.0, -pattern.decimals);
  if (std::fabs(shown - value) > step + std::fabs(static_cast<double>(value)) * 1e-15) {
    fuzz::violated("field does not show its value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkTextValue(std::string(reinterpret_cast<const char*>(data), size));
  if (size < 6) return 0;
  float single;
  std::memcpy(&single, data, sizeof single);
  int16_t integer;
  std::memcpy(&integer, data + 4, sizeof integer);
  if (textValue(numberText(integer)) != integer) fuzz::violated("integer text does not read back");
  if (numberItemText(integer) != numberText(integer) + " ") fuzz::violated("item form");
  for (const Pattern& pattern : kPatterns) checkField(pattern, integer);
  if (!std::isfinite(single)) return 0;
  checkNumberText(single);
  for (const Pattern& pattern : kPatterns) checkField(pattern, single);
  return 0;
}
