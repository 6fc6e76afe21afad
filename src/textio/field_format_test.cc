/*
 * Checks formatField in two ways: against tables of texts written out by hand, and against a
 * second formatter that shares no code with it. For the second way, referenceUnits turns a single
 * into a whole number of units by way of printf's digits, and referenceField lays that number out
 * as text. The last two tests run both formatters over the patterns of kPatterns, with random
 * singles and then with each int16_t value, where the integer and float overloads must also agree.
 */
#include "textio/field_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "textio/run_error.h"

namespace venkalo {
namespace {

// Commas and the minus sign take up positions of the pattern: 10000 under "#,###" needs five
// digits and a comma, six against five, so it is marked "%".
TEST(FormatFieldTest, Integers) {
  struct Case {
    const char* pattern;
    int16_t value;
    const char* text;
  } cases[] = {
      {"##", 0, " 0"},
      {"##", 5, " 5"},
      {"##", 59, "59"},
      {"##", 100, "%100"},
      {"##", -5, "-5"},
      {"##", -10, "%-10"},
      {"#,###", 0, "    0"},
      {"#,###", 546, "  546"},
      {"#,###", 1000, "1,000"},
      {"#,###", 9999, "9,999"},
      {"#,###", 10000, "%10,000"},
      {"#,###", -999, " -999"},
      {"#,###", -1000, "%-1,000"},
      {"##,###", 0, "     0"},
      {"##,###", 1234, " 1,234"},
      {"##,###", 32767, "32,767"},
      {"##,###", -9999, "-9,999"},
      {"##,###", -10000, "%-10,000"},
      {"##,###", -32768, "%-32,768"},
      {"###,###", 12345, " 12,345"},
      {"###,###", -32768, "-32,768"},
      {"###.##", 5, "  5.00"},
      {"###.##", -32768, "%-32768.00"},
      // Far too wide still takes the plain "%" form.
      {"##", 32767, "%32767"},
      {"##", -32768, "%-32768"},
      // Where the comma stands does not matter.
      {",#####", 1234, " 1,234"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatField(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
  }
}

// The sign is taken from the value before rounding, so -0.49 under "##" gives "-0", while -0.0 is
// not below zero and gets no sign.
TEST(FormatFieldTest, Singles) {
  struct Case {
    const char* pattern;
    float value;
    const char* text;
  } cases[] = {
      {"##", 0.5f, " 1"},
      {"##", 1.5f, " 2"},
      {"##", 2.5f, " 3"},
      {"##", 40.00002f, "40"},
      {"##", 39.99998f, "40"},
      {"##", 99.5f, "%100"},
      {"##", -0.49f, "-0"},
      {"##", -0.0f, " 0"},
      {"#,###", 999.5f, "1,000"},
      {"###.##", 0, "  0.00"},
      {"###.##", -0.0f, "  0.00"},
      {"###.##", 0.5f, "  0.50"},
      {"###.##", 1.0f / 3, "  0.33"},
      {"###.##", 2.0f / 3, "  0.67"},
      {"###.##", 0.125f, "  0.13"},
      {"###.##", 0.005f, "  0.00"},  // the single lies below 0.005
      {"###.##", 0.015f, "  0.01"},  // 0.01499999966...
      {"###.##", 0.625f, "  0.63"},  // exact half
      {"###.##", 123.456f, "123.46"},
      {"###.##", 999.999f, "%1000.00"},
      {"###.##", -1.5f, " -1.50"},
      {"###.##", -99.999f, "%-100.00"},
      {"###.##", -0.001f, " -0.00"},
      {"###.##", 12345.678f, "%12345.68"},
      {"##,###", 32767, "32,767"},
      {"##", 1e10f, "%10000000000"},
      // Digits past the sixteenth are zeros in the field.
      {"#,###", FLT_MAX, "%340,282,346,638,528,900,000,000,000,000,000,000,000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatField(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
  }
}

TEST(FormatFieldTest, NonFiniteSingleOverflows) {
  for (float value : {INFINITY, -INFINITY, NAN}) {
    try {
      formatField("##", value);
      // Without this line a call that returned a field would pass unnoticed.
      ADD_FAILURE() << value << " gave a field";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kOverflow);
    }
  }
}

// The pattern's parts are spelled out by hand so that the reference does not depend on
// parsePattern; `before` counts the comma too, hence 5 for "#,###".
struct Pattern {
  const char* text;
  int before;
  int decimals;
  bool grouped;
};
const Pattern kPatterns[] = {{"##", 2, 0, false},
                             {"#,###", 5, 0, true},
                             {"##,###", 6, 0, true},
                             {"###,###", 7, 0, true},
                             {"###.##", 3, 2, false}};

// The value in units of 10^-decimals: printf's exact digits (glibc writes
// every digit of a double) rounded half up to 16 digits, then to the
// decimals, in integer arithmetic. Only for magnitudes below 10^7.
uint64_t referenceUnits(float value, int decimals) {
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.119e", std::fabs(static_cast<double>(value)));
  std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 119);
  // The power of ten of the sixteenth digit. For 123.456f the exponent is 2, so scale is -13; with
  // two decimals drop is 11, and 1234560012817383 becomes 12345 units, rounded up to 12346.
  int scale = std::atoi(std::strchr(exact, 'e') + 1) - 15;
  uint64_t sixteen = std::stoull(digits.substr(0, 16)) + (digits[16] >= '5' ? 1 : 0);
  int drop = -decimals - scale;
  // Sixteen digits are at most 10^16, less than half of 10^18, so the result is 0; returning here
  // also keeps `unit` from overflowing.
  if (drop > 17) return 0;
  uint64_t unit = 1;
  for (int i = 0; i < drop; ++i) unit *= 10;
  return sixteen / unit + (sixteen % unit >= unit / 2 ? 1 : 0);
}

// The field built another way: the whole part as a number text, commas
// inserted into it, blanks filling the positions before the point.
std::string referenceField(const Pattern& pattern, float value) {
  uint64_t units = referenceUnits(value, pattern.decimals);
  uint64_t scale = pattern.decimals == 2 ? 100 : 1;
  std::string whole = std::to_string(units / scale);
  std::string text = value < 0 ? "-" : "";
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::size_t left = whole.size() - at;
    if (pattern.grouped && at > 0 && left % 3 == 0) text += ',';
    text += whole[at];
  }
  // A whole part of "0" takes a position here but none in layOut. The two agree because each
  // pattern has at least two positions before the point; with one, a negative value that rounds to
  // 0 would differ.
  int fill = pattern.before - static_cast<int>(text.size());
  text.insert(0, fill >= 0 ? std::string(fill, ' ') : std::string("%"));
  if (pattern.decimals == 2) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%02u", static_cast<unsigned>(units % 100));
    text += fraction;
  }
  return text;
}

TEST(FormatFieldTest, AgreesWithReferenceOnRandomSingles) {
  std::mt19937 random(1993);
  std::uniform_real_distribution<float> rate(-1200, 1200);
  std::uniform_int_distribution<int> whole(-32768, 32767);
  for (int i = 0; i < 100000; ++i) {
    // Odd steps reach past 1000 either way, where commas and overflow begin; even steps give
    // sixtieths, among them exact halves such as 30 / 60.
    float value = i % 2 ? rate(random) : static_cast<float>(whole(random)) / 60;
    for (const Pattern& pattern : kPatterns) {
      ASSERT_EQ(formatField(pattern.text, value), referenceField(pattern, value))
          << pattern.text << " " << std::hexfloat << value;
    }
  }
}

// An integer and a single of the same whole value give the same field.
TEST(FormatFieldTest, EveryIntegerAgreesWithItsSingle) {
  // The counter is an int because an int16_t could never exceed 32767 and the loop would not end.
  for (int value = -32768; value <= 32767; ++value) {
    for (const Pattern& pattern : kPatterns) {
      std::string text = formatField(pattern.text, static_cast<int16_t>(value));
      ASSERT_EQ(text, formatField(pattern.text, static_cast<float>(value))) << value;
      ASSERT_EQ(text, referenceField(pattern, static_cast<float>(value))) << value;
    }
  }
}

}  // namespace
}  // namespace venkalo
