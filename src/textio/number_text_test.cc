/*
 * Pins the text forms of numbers, and the reading, rounding and case rules beside them, by
 * comparing exact results. Most cases sit in tables of input and expected result that a loop
 * walks, with the input printed on a mismatch. For singles the table is backed by a second
 * implementation, referenceText, which is compared with numberText over random values from
 * sampleSingle. Error cases catch RunError and compare its number, so a call that returns normally
 * fails as well. The cases share no state and can run in any order.
 */
#include "textio/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "textio/run_error.h"
#include "testing/reference_text.h"

namespace venkalo {
namespace {

// Gives 0 when the action returns normally, so an expected error that never comes shows up as a
// mismatch. An exception of another type passes through and fails the calling test.
int errorOf(void (*action)(std::string_view), std::string_view text) {
  try {
    action(text);
  } catch (const RunError& error) {
    return error.number();
  }
  return 0;
}

// Both ends of the 16-bit range are listed because -32768 has no positive counterpart in int16_t:
// its digits cannot come from negating the value in 16 bits.
TEST(NumberTextTest, IntegerForms) {
  struct Case {
    int16_t value;
    const char* text;
  } cases[] = {
      {4, " 4"},   {-3, "-3"},         {12345, " 12345"},     {0, " 0"},
      {-1, "-1"},  {-32768, "-32768"}, {32767, " 32767"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << c.value;
  }
}

TEST(NumberTextTest, IntegerItemFormAddsOneBlank) {
  EXPECT_EQ(numberItemText(int16_t{5}), " 5 ");
  EXPECT_EQ(numberItemText(int16_t{-3}), "-3 ");
  EXPECT_EQ(numberItemText(int16_t{0}), " 0 ");
}

// The cases crowd around the switch between plain and exponent form. 9999999.5 has no single of
// its own: singles are 1 apart there, so the literal is already 10000000 and must read " 1E+07".
// Negative zero must lose its sign.
TEST(NumberTextTest, SingleForms) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {1.5f, " 1.5"},
      {100.0f / 60, " 1.666667"},
      {0.5f, " .5"},
      {4, " 4"},
      {-3, "-3"},
      {12345, " 12345"},
      {61.0f / 60, " 1.016667"},
      {125.0f / 60, " 2.083333"},
      {32767.0f / 60, " 546.1166"},
      {-0.25f, "-.25"},
      {1234567, " 1234567"},
      {10000000, " 1E+07"},
      {12345678, " 1.234568E+07"},
      {0.0000012f, " .0000012"},
      {0.00000015f, " 1.5E-07"},
      // The seven digits are rounded away before trailing zeros go.
      {0.1f, " .1"},
      {0, " 0"},
      {-0.0f, " 0"},
      // e below -7: exponent form although the value is not small.
      {0.01234567f, " 1.234567E-02"},
      {0.0000001f, " .0000001"},
      {1200000, " 1200000"},
      {9999999.0f, " 9999999"},
      {9999999.5f, " 1E+07"},
      {123456.7f, " 123456.7"},
      {1.0f / 3, " .3333333"},
      {2.0f / 3, " .6666667"},
      {10.0f / 3, " 3.333333"},
      {-1e-10f, "-1E-10"},
      {3.4028235e38f, " 3.402823E+38"},
      {0x1p-149f, " 1.401298E-45"},
      {0x1p-126f, " 1.175494E-38"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << c.text;
  }
}

// Singles whose eighth digit is an exact 5 go up, where a rounding of
// halves to even would keep the seventh digit.
TEST(NumberTextTest, ExactHalvesAtTheEighthDigitGoUp) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {1000000.5f, " 1000001"},
      {1048576.5f, " 1048577"},
      {2097152.5f, " 2097153"},
      {123456.25f, " 123456.3"},
      {-123456.25f, "-123456.3"},
      {8388607.5f, " 8388608"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << c.text;
  }
}

// numberText of a single built another way: the exact digits that printf
// writes (glibc prints every digit of a double exactly), rounded to 16 and
// then to 7 digits in integer arithmetic.
std::string referenceText(float value) {
  // 120 significant digits hold any single exactly, since none needs more than 112. With point,
  // exponent and terminator the text stays well below 160 bytes.
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.119e", std::fabs(static_cast<double>(value)));
  std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 119);
  // Keeps the value equal to the digit integer times ten to the power of scale. For 1.5 the
  // sixteen digits are 1500000000000000 and scale is -15.
  int scale = std::atoi(std::strchr(exact, 'e') + 1) - 15;
  uint64_t sixteen = std::stoull(digits.substr(0, 16)) + (digits[16] >= '5' ? 1 : 0);
  // Rounding twice is deliberate and differs from rounding once: if digits 8 to 16 are 499999999
  // and digit 17 is 5 or more, the first step makes them 500000000 and the second then lifts the
  // seventh digit.
  uint64_t seven = sixteen / 1000000000 + (sixteen % 1000000000 >= 500000000 ? 1 : 0);
  // Strips trailing zeros and raises scale to match: 1.5 goes from 1500000 with scale -6 to 15
  // with scale -1. The loop would never end on zero, so callers must not pass it. A carry to
  // 10000000 is absorbed here too.
  for (scale += 9; seven % 10 == 0; seven /= 10) ++scale;
  std::string d = std::to_string(seven);
  // The count of digits before the decimal point, zero or negative for small fractions. For 15
  // with scale -1 it is 1.
  int k = scale + static_cast<int>(d.size());
  std::string text = value < 0 ? "-" : " ";
  // The limit on scale counts decimal places, not size: .0000001 is 1 with scale -7 and stays
  // plain, while .01234567 is 1234567 with scale -8 and takes an exponent. On the large side
  // 10000000 is 1 with scale 7, so k is 8 and it takes an exponent too.
  if (scale >= -7 && scale <= 7 && k <= 7) {
    if (scale >= 0) return text + d + std::string(scale, '0');
    uint64_t unit = 1;
    for (int i = 0; i < -scale; ++i) unit *= 10;
    char fraction[32];
    // The padding keeps zeros right after the point. 1016667 with scale -6 leaves 16667 after
    // division by 1000000, which must print as .016667.
    std::snprintf(fraction, sizeof fraction, ".%0*llu", -scale,
                  static_cast<unsigned long long>(seven % unit));
    // A whole part of zero is left out, which gives " .5" rather than " 0.5".
    return text + (seven / unit ? std::to_string(seven / unit) : "") + fraction;
  }
  text += d[0];
  if (d.size() > 1) text.append(".").append(d, 1);
  char exponent[16];
  // The sign is always written and the exponent has at least two digits, as in E+07 and E-45.
  std::snprintf(exponent, sizeof exponent, "E%+03d", k - 1);
  return text + exponent;
}

// Bit patterns over the whole range, plus the kinds of value the program
// writes: rates, minutes over sixty, whole numbers.
float sampleSingle(std::mt19937& random, int kind) {
  std::uniform_int_distribution<uint32_t> bits;
  std::uniform_real_distribution<float> rate(0, 1000);
  std::uniform_int_distribution<int> whole(-32768, 32767);
  float value = 0;
  // Raw bit patterns reach subnormals and huge values that the other kinds miss, but also
  // infinities and NaN, which the caller has to skip.
  if (kind == 0) {
    uint32_t pattern = bits(random);
    std::memcpy(&value, &pattern, sizeof value);
  }
  if (kind == 1) value = rate(random);
  if (kind == 2) value = static_cast<float>(whole(random)) / 60;
  // Reaches up to 32768000 in size, so these whole numbers fall on both sides of the seven-digit
  // limit.
  if (kind == 3) value = static_cast<float>(whole(random)) * 1000;
  return value;
}

TEST(NumberTextTest, AgreesWithReferenceOnRandomSingles) {
  std::mt19937 random(20240917);
  int compared = 0;
  for (int i = 0; i < 400000; ++i) {
    float value = sampleSingle(random, i % 4);
    // numberText raises an error for non-finite values, and referenceText cannot handle zero.
    if (!std::isfinite(value) || value == 0) continue;
    ++compared;
    ASSERT_EQ(numberText(value), referenceText(value)) << std::hexfloat << value;
  }
  // Guards against a sampler that yields mostly skipped values and so leaves little compared.
  // About one raw pattern in 256 is non-finite, roughly 390 of the 400000 values.
  EXPECT_GT(compared, 390000);
}

TEST(NumberTextTest, SingleItemFormAddsOneBlank) {
  EXPECT_EQ(numberItemText(0.5f), " .5 ");
  EXPECT_EQ(numberItemText(-0.0f), " 0 ");
}

TEST(NumberTextTest, NonFiniteSingleOverflows) {
  for (float value : {INFINITY, -INFINITY, NAN}) {
    try {
      numberText(value);
      ADD_FAILURE() << value << " gave a text";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kOverflow);
    }
  }
}

TEST(TextValueTest, ReadsNumbers) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {" .666667", 0.666667},
      {"05", 5},
      {"2", 2},
      {"", 0},
      {"920917", 920917},
      {"12:05", 12},
      {"  - 5", -5},
      {"5 e 2", 500},
      {"1E", 1},
      {"&O17", 15},
      // Blanks of every kind, before and inside the number.
      {"1 2 3", 123},
      {"\t\r\n7", 7},
      {"+ 4", 4},
      {"1 . 5", 1.5},
      {"1e+ 2", 100},
      {"1E-", 1},
      // Exponent letters.
      {"2.5D1", 25},
      {"2.5d-1", 0.25},
      {"2.5e1", 25},
      // Where the number ends.
      {"1-2", 1},
      {"1,5", 1},
      {"1.2.3", 1.2},
      {"5.", 5},
      {".5", 0.5},
      {"0.05", 0.05},
      {"100", 100},
      {"000000000000000000000012", 12},
      // No digits in the number position.
      {"ABC", 0},
      {".", 0},
      {"-", 0},
      {"--5", 0},
      {".E5", 0},
      {"E5", 0},
      // Type marks that fit.
      {"3%", 3},
      {"3 %", 3},
      {"-32768%", -32768},
      {"3!", 3},
      {"3.5#", 3.5},
      {"2147483647&", 2147483647},
      {"-2147483648&", -2147483648.0},
      // "&" forms: 16-bit, then 32-bit two's complement.
      {"&H10", 16},
      {"&hFFFF", -1},
      {"&h7fff", 32767},
      {"&o777", 511},
      {"&17", 15},
      {"&8", 0},
      {"&H", 0},
      {"&O", 0},
      {"&", 0},
      {"& H10", 0},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0},
      {"&HFFFF%", -1},
      // Range ends of the double.
      {"1e-400", 0},
      {"1e-99999999999999999999", 0},
      {"1.7976931348623158e308", DBL_MAX},
      {"4.9e-324", 4.9e-324},
  };
  for (const Case& c : cases) {
    // Equality is exact, so a result one step away from the nearest double fails.
    EXPECT_EQ(textValue(c.text), c.value) << '"' << c.text << '"';
  }
}

// Digits past the eighteenth count only for the magnitude: they cannot tip
// a value that lies halfway between two doubles at eighteen digits.
TEST(TextValueTest, EighteenSignificantDigitsCount) {
  // 9007199254740993 lies halfway between two doubles. Eighteen digits end at .00 here, so the tie
  // goes to the even neighbour; in the next case they end at .01, which is above the tie.
  EXPECT_EQ(textValue("9007199254740993.00001"), 9007199254740992.0);
  EXPECT_EQ(textValue("9007199254740993.01"), 9007199254740994.0);
  // Leading zeros do not use up the eighteen digits: counting starts at the first 1, and the final
  // 90 is dropped.
  EXPECT_EQ(textValue(".000000000000000000000012345678901234567890"),
            1.23456789012345678e-23);
  EXPECT_EQ(textValue("1" + std::string(300, '0')), 1e300);
  // Its nineteenth digit would lift it past the half-way point to the next double.
  EXPECT_EQ(textValue("2.500000000000000223"), 2.5);
}

// A "%" or "&" mark rejects a value outside its range, and "%" also rejects a point or exponent
// even when the value is whole, as in 3.0% and 1E2%. &H10000% fits 32 bits and fails on its mark,
// while &H100000000 needs 33 bits and overflows.
TEST(TextValueTest, Errors) {
  struct Case {
    std::string text;
    int error;
  } cases[] = {
      {"1e400", kOverflow},
      {"-1e400", kOverflow},
      {"1.7976931348623159e308", kOverflow},
      {"1" + std::string(400, '0'), kOverflow},
      {"1e99999999999999999999", kOverflow},
      {"&H100000000", kOverflow},
      {"3.5%", kTypeMismatch},
      {"3.0%", kTypeMismatch},
      {"3.5 %", kTypeMismatch},
      {"1E2%", kTypeMismatch},
      {"32768%", kTypeMismatch},
      {"-32769%", kTypeMismatch},
      {"3.5&", kTypeMismatch},
      {"2147483648&", kTypeMismatch},
      {"&H10000%", kTypeMismatch},
  };
  for (const Case& c : cases) {
    // errorOf takes a plain function pointer, so the lambda may capture nothing and the text
    // travels as a separate argument.
    EXPECT_EQ(errorOf([](std::string_view t) { textValue(t); }, c.text), c.error)
        << '"' << c.text << '"';
  }
}

// 0.49999999999999994 catches rounding done by adding 0.5 and taking the floor: that sum is
// already 1.0 in double arithmetic.
TEST(RoundToIntegerTest, HalvesToEvenWithinSixteenBits) {
  struct Case {
    double value;
    int expected;
  } cases[] = {
      {0.5, 0},         {1.5, 2},         {2.5, 2},         {-1.5, -2},
      {3.5, 4},         {-0.5, 0},        {-2.5, -2},       {0.49999999999999994, 0},
      {1.0, 1},         {-7.3, -7},       {-7.7, -8},       {32767.4, 32767},
      {-32768.5, -32768}, {-32768.0, -32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundToInteger(c.value), c.expected) << c.value;
  }
}

TEST(RoundToIntegerTest, OverflowOutsideSixteenBits) {
  for (double value : {32767.5, 32768.0, -32768.6, -32769.0, 1e300, -1e300, double{NAN}, double{INFINITY}}) {
    try {
      roundToInteger(value);
      ADD_FAILURE() << value << " did not overflow";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kOverflow) << value;
    }
  }
}

// Whole numbers take a shorter way than fractions; both must round as the
// current rounding mode (to nearest, halves to even) does.
TEST(RoundToIntegerTest, AgreesWithRoundingToNearestEven) {
  std::mt19937_64 random(12);
  std::uniform_int_distribution<int> whole(-33000, 33000);
  std::uniform_int_distribution<int> quarter(0, 3);
  std::vector<double> values = {-0.0, 0.0, 32767, -32768, 32768, -32769, 32767.25, -32768.25};
  // The whole part runs past both 16-bit ends so that both branches below are reached. Quarters
  // are exact in a double, and two of them make a true half.
  for (int i = 0; i < 20000; ++i) values.push_back(whole(random) + quarter(random) * 0.25);
  for (double value : values) {
    double nearest = std::nearbyint(value);
    // The range is checked after rounding: -32768.25 lies below the range but rounds to -32768 and
    // must be accepted.
    if (nearest >= -32768 && nearest <= 32767) {
      EXPECT_EQ(roundToInteger(value), static_cast<int16_t>(nearest)) << value;
    } else {
      EXPECT_THROW(roundToInteger(value), RunError) << value;
    }
  }
}

// 1 + 2^-24 is halfway between 1 and the next single and falls to 1; 1 + 3 * 2^-24 is halfway one
// step higher and rises. A value too small for a single becomes 0 without an error.
TEST(ToSingleTest, NearestSingleHalvesToEven) {
  struct Case {
    double value;
    float expected;
  } cases[] = {
      {0.1, 0.1f},
      {1.0 + 0x1p-24, 1.0f},
      {1.0 + 3 * 0x1p-24, 1.0f + 0x1p-22f},
      {-(1.0 + 3 * 0x1p-24), -(1.0f + 0x1p-22f)},
      {FLT_MAX, FLT_MAX},
      {0x1.fffffefffffffp127, FLT_MAX},
      {-0x1.fffffefffffffp127, -FLT_MAX},
      {1e-50, 0.0f},
      {0x1p-149, 0x1p-149f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toSingle(c.value), c.expected) << c.value;
  }
}

// 0x1.ffffffp127 is exactly halfway between FLT_MAX and 2^128. The tie goes to 2^128, so it is the
// smallest value that overflows.
TEST(ToSingleTest, OverflowWhenRoundingWouldGiveInfinity) {
  for (double value : {0x1.ffffffp127, -0x1.ffffffp127, 1e39, DBL_MAX}) {
    try {
      toSingle(value);
      ADD_FAILURE() << value << " did not overflow";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kOverflow) << value;
    }
  }
}

// The negative fractions tell a floor from a cut toward zero, which would give -1 for -1.5.
TEST(FloorValueTest, GreatestWholeNumberNotAbove) {
  struct Case {
    float value;
    float expected;
  } cases[] = {{1.9f, 1}, {2, 2}, {-1.5f, -2}, {-0.5f, -1}, {0.3f, 0}, {-3, -3}};
  for (const Case& c : cases) {
    EXPECT_EQ(floorValue(c.value), c.expected) << c.value;
  }
}

// The characters next to the letter ranges, bytes above 0x7F and an embedded NUL must come through
// unchanged. The NUL case passes its length because construction from a bare literal would stop at
// the NUL.
TEST(UpperCaseTest, OnlyAsciiLettersChange) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"abcxyz", "ABCXYZ"},
      {"`az{@AZ[", "`AZ{@AZ["},
      {"\x82\xE1\xFF\xA0", "\x82\xE1\xFF\xA0"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"(12:05) opened door (tw2002) at 12:05",
       "(12:05) OPENED DOOR (TW2002) AT 12:05"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upperCase(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace venkalo
