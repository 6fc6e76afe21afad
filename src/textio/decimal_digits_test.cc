/*
 * Checks the digit strings against fixed tables and, for singles, against a second computation
 * made from printf's text. Each expected pair reads as 0.digits x 10^point, so 1000 is "1" with
 * point 4. The sign is no part of the result, and zero is the empty string with point 0.
 */
#include "textio/decimal_digits.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace venkalo {
namespace {

TEST(SingleDigitsTest, ExactExpansionRoundedToSixteenDigits) {
  struct Case {
    float value;
    const char* digits;
    int point;
  } cases[] = {
      {0, "", 0},
      {1, "1", 1},
      {-2.5f, "25", 1},
      {0.125f, "125", 0},
      {1000, "1", 4},
      // 0.100000001490116119384765625
      {0.1f, "1000000014901161", 0},
      // 0.004999999888241291046142578125
      {0.005f, "4999999888241291", -2},
      // 340282346638528859811704183484516925440
      {FLT_MAX, "3402823466385289", 39},
      // 2^-149 = 1.40129846432481707092372958328991613128...e-45
      {0x1p-149f, "1401298464324817", -44},
      {16777215, "16777215", 8},
      // 0.300000011920928955078125: the 16th digit goes up, its 0 goes.
      {0.3f, "300000011920929", 0},
  };
  for (const Case& c : cases) {
    DecimalDigits number = singleDigits(c.value);
    EXPECT_EQ(number.digits, c.digits) << c.value;
    EXPECT_EQ(number.point, c.point) << c.value;
  }
}

// The 16 digits from printf's exact expansion (glibc writes every digit of
// a double), rounded half up in integer arithmetic.
DecimalDigits referenceDigits(float value) {
  // The text takes at most 126 bytes: 121 for the digits and the decimal point, four for the
  // exponent, one for the end. No single needs more than 112 significant digits, so the 120
  // printed here are its exact value.
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.119e", std::fabs(static_cast<double>(value)));
  std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 119);
  // printf puts one digit before the decimal point, DecimalDigits none, hence the 1 added: 1.5e+03
  // has point 4.
  int point = std::atoi(std::strchr(exact, 'e') + 1) + 1;
  // The 17th digit alone decides, as half up needs no look at the digits after it. Sixteen digits
  // fit easily in 64 bits.
  uint64_t sixteen = std::stoull(digits.substr(0, 16)) + (digits[16] >= '5' ? 1 : 0);
  std::string rounded = std::to_string(sixteen);
  // A carry out of the first digit makes 17 digits, as 9999999999999999 + 1 does, and moves the
  // point up by one.
  point += static_cast<int>(rounded.size()) - 16;
  while (rounded.back() == '0') rounded.pop_back();
  return DecimalDigits{rounded, point};
}

TEST(SingleDigitsTest, AgreesWithPrintfOnRandomSingles) {
  std::mt19937 random(6021);
  // These patterns are the positive finite singles, from the smallest subnormal to FLT_MAX. Zero
  // must stay out: referenceDigits would strip its only digit and then call back() on an empty
  // string.
  std::uniform_int_distribution<uint32_t> bits(1, 0x7F7FFFFF);
  for (int i = 0; i < 200000; ++i) {
    uint32_t pattern = bits(random);
    float value;
    std::memcpy(&value, &pattern, sizeof value);
    DecimalDigits expected = referenceDigits(value);
    DecimalDigits number = singleDigits(value);
    ASSERT_EQ(number.digits, expected.digits) << std::hexfloat << value;
    ASSERT_EQ(number.point, expected.point) << std::hexfloat << value;
  }
}

// The smallest int32_t is the edge case: its magnitude 2147483648 fits no int32_t, so it must be
// negated in a wider type.
TEST(IntegerDigitsTest, Magnitude) {
  struct Case {
    int32_t value;
    const char* digits;
    int point;
  } cases[] = {{0, "", 0}, {7, "7", 1}, {-32768, "32768", 5}, {1200, "12", 4},
               {-2147483647 - 1, "2147483648", 10}};
  for (const Case& c : cases) {
    DecimalDigits number = integerDigits(c.value);
    EXPECT_EQ(number.digits, c.digits) << c.value;
    EXPECT_EQ(number.point, c.point) << c.value;
  }
}

// `keep` counts from the first digit, not from the decimal point, so the last place left is
// 10^(point - keep). With "5", point -1 and keep -1, 0.05 is rounded to whole units and gives
// zero; with point 0 and keep 0, 0.5 goes up to 1.
TEST(RoundDigitsTest, HalfUpWithCarry) {
  struct Case {
    const char* digits;
    int point;
    int keep;
    const char* expected;
    int expectedPoint;
  } cases[] = {
      {"1234", 1, 5, "1234", 1},  // nothing to drop
      {"1234", 1, 3, "123", 1},
      {"1235", 1, 3, "124", 1},
      {"1204", 1, 3, "12", 1},    // trailing zero left by the cut goes
      {"1295", 1, 3, "13", 1},    // carry leaves a trailing zero
      {"9995", 0, 3, "1", 1},     // carry out of the first digit
      {"49", 0, 0, "", 0},        // keep 0: the first digit decides
      {"5", 0, 0, "1", 1},
      {"5", -1, -1, "", 0},       // the dropped digit is an implicit zero
      {"", 0, 2, "", 0},
  };
  for (const Case& c : cases) {
    DecimalDigits number = roundDigits(DecimalDigits{c.digits, c.point}, c.keep);
    EXPECT_EQ(number.digits, c.expected) << c.digits << " keep " << c.keep;
    EXPECT_EQ(number.point, c.expectedPoint) << c.digits << " keep " << c.keep;
  }
}

}  // namespace
}  // namespace venkalo
