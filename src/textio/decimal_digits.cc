#include "textio/decimal_digits.h"

#include <cmath>
#include <vector>

namespace venkalo {

namespace {

// A non-negative integer in base 10^9 limbs, least significant first.
using BigNumber = std::vector<uint64_t>;
constexpr uint64_t kLimb = 1000000000;

void multiply(BigNumber& number, uint64_t factor) {
  uint64_t carry = 0;
  for (uint64_t& limb : number) {
    uint64_t product = limb * factor + carry;
    limb = product % kLimb;
    carry = product / kLimb;
  }
  if (carry != 0) number.push_back(carry);
}

// number times base^count, in factors below one limb.
void multiplyByPower(BigNumber& number, uint64_t base, uint64_t chunk, int chunkCount,
                     int count) {
  for (; count >= chunkCount; count -= chunkCount) multiply(number, chunk);
  for (; count > 0; --count) multiply(number, base);
}

// Each limb below the top one gives nine digits, leading zeros included;
// the digits are made here, so no C runtime's formatting comes in.
std::string decimalText(const BigNumber& number) {
  std::string text = std::to_string(number.back());
  char limb[9];
  for (auto it = number.rbegin() + 1; it != number.rend(); ++it) {
    uint64_t value = *it;
    for (int i = 8; i >= 0; --i, value /= 10) limb[i] = static_cast<char>('0' + value % 10);
    text.append(limb, sizeof limb);
  }
  return text;
}

// digits x 10^exponent with the trailing zeros of `digits` folded away.
DecimalDigits fromInteger(std::string digits, int exponent) {
  DecimalDigits number;
  number.point = static_cast<int>(digits.size()) + exponent;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  number.digits = std::move(digits);
  if (number.digits.empty()) number.point = 0;
  return number;
}

}  // namespace

// A single is m x 2^e with a 24-bit integer m: for e below zero it is
// m x 5^-e x 10^e, whose digits are those of the integer m x 5^-e.
DecimalDigits singleDigits(float value) {
  int exponent = 0;
  double fraction = std::frexp(std::fabs(static_cast<double>(value)), &exponent);
  BigNumber number{static_cast<uint64_t>(std::ldexp(fraction, 24))};
  exponent -= 24;
  if (exponent >= 0) multiplyByPower(number, 2, 1u << 29, 29, exponent);
  if (exponent < 0) multiplyByPower(number, 5, 244140625, 12, -exponent);
  int scale = exponent < 0 ? exponent : 0;
  return roundDigits(fromInteger(decimalText(number), scale), 16);
}

DecimalDigits integerDigits(int32_t value) {
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  return fromInteger(std::to_string(magnitude), 0);
}

DecimalDigits roundDigits(DecimalDigits number, int count) {
  std::string& digits = number.digits;
  if (count >= static_cast<int>(digits.size())) return number;
  bool up = count >= 0 && digits[count] >= '5';
  digits.resize(count < 0 ? 0 : count);
  // Dropping the 9s that the carry passes leaves no trailing zeros.
  while (up && !digits.empty() && digits.back() == '9') digits.pop_back();
  if (up && digits.empty()) return DecimalDigits{"1", number.point + 1};
  if (up) ++digits.back();
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) number.point = 0;
  return number;
}

}  // namespace venkalo
