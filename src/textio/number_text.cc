#include "textio/number_text.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "textio/ascii.h"
#include "textio/decimal_digits.h"
#include "textio/run_error.h"

namespace venkalo {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Digits beyond this many count only for the magnitude of a decimal number.
constexpr int kSignificantDigits = 18;
// Decimal exponents are clamped here: far beyond the double range either way.
constexpr long kExponentLimit = 100000;

long clampExponent(long value) {
  if (value > kExponentLimit) return kExponentLimit;
  if (value < -kExponentLimit) return -kExponentLimit;
  return value;
}

// Reads the number at the start of a text: a decimal number with its blanks,
// or an "&" form, then an optional type mark.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}
  // The value; 0 when the number cannot be read, failure() then saying why.
  double read();
  const std::optional<RunError>& failure() const { return failure_; }

 private:
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  char peekSkippingBlanks();
  bool skipIf(char c);
  bool readSign();
  double readRadix();
  double readDecimal();
  void readMantissa();
  long readExponent();
  long readExponentDigits();
  double decimalValue(long exponent);
  void checkTypeMark(double value, bool digitsAlone, bool skipBlanks);

  std::string_view text_;
  std::size_t at_ = 0;
  std::string digits_;  // significant digits, at most kSignificantDigits
  long point_ = 0;      // the value is 0.digits_ times 10 to this power
  bool anyDigit_ = false;
  bool pointSeen_ = false;
  std::optional<RunError> failure_;  // 6 beyond the range, 13 for a type mark
};

char NumberReader::peekSkippingBlanks() {
  while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
  return peek();
}

bool NumberReader::skipIf(char c) {
  if (peekSkippingBlanks() != c) return false;
  ++at_;
  return true;
}

// Reads an optional sign; true when it is "-".
bool NumberReader::readSign() {
  if (skipIf('-')) return true;
  skipIf('+');
  return false;
}

double NumberReader::read() {
  if (peekSkippingBlanks() == '&') return readRadix();
  return readDecimal();
}

int radixDigit(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// "&H" hexadecimal, "&O" or "&" octal; 16-bit or 32-bit two's complement.
double NumberReader::readRadix() {
  ++at_;
  int base = 8;
  char prefix = peek();
  if (prefix == 'H' || prefix == 'h') base = 16;
  if (base == 16 || prefix == 'O' || prefix == 'o') ++at_;
  uint64_t magnitude = 0;
  for (; radixDigit(peek()) < base; ++at_) {
    magnitude = magnitude * base + radixDigit(peek());
    if (magnitude > 0xFFFFFFFFu) {
      failure_ = RunError(kOverflow);
      return 0;
    }
  }
  double value = magnitude > 0xFFFFu ? static_cast<int32_t>(magnitude)
                                     : static_cast<int16_t>(magnitude);
  checkTypeMark(value, true, false);
  return value;
}

double NumberReader::readDecimal() {
  bool negative = readSign();
  readMantissa();
  if (!anyDigit_) return 0;
  bool exponentSeen = skipIf('E') || skipIf('e') || skipIf('D') || skipIf('d');
  long exponent = exponentSeen ? readExponent() : 0;
  double value = decimalValue(exponent);
  if (failure_) return 0;
  if (negative) value = -value;
  checkTypeMark(value, !pointSeen_ && !exponentSeen, true);
  return value;
}

// Digits with at most one point, blanks skipped; leading zeros set only the
// point, digits past kSignificantDigits only raise it.
void NumberReader::readMantissa() {
  for (char c = peekSkippingBlanks(); isDigit(c) || (c == '.' && !pointSeen_);
       c = peekSkippingBlanks()) {
    ++at_;
    if (c == '.') {
      pointSeen_ = true;
      continue;
    }
    anyDigit_ = true;
    bool significant = !digits_.empty() || c != '0';
    if (significant && !pointSeen_) ++point_;
    if (!significant && pointSeen_) --point_;
    if (significant && digits_.size() < kSignificantDigits) digits_ += c;
  }
}

long NumberReader::readExponent() {
  bool negative = readSign();
  long exponent = readExponentDigits();
  return negative ? -exponent : exponent;
}

long NumberReader::readExponentDigits() {
  long exponent = 0;
  for (char c = peekSkippingBlanks(); isDigit(c); c = peekSkippingBlanks()) {
    ++at_;
    exponent = clampExponent(exponent * 10 + (c - '0'));
  }
  return exponent;
}

// The double nearest to 0.digits_ x 10^(point_ + exponent); 6 when it lies
// beyond the double range.
double NumberReader::decimalValue(long exponent) {
  if (digits_.empty()) return 0;
  long scale = clampExponent(clampExponent(point_) + exponent);
  std::string normalized = "0." + digits_ + "e" + std::to_string(scale);
  double value = std::strtod(normalized.c_str(), nullptr);
  if (std::isinf(value)) {
    failure_ = RunError(kOverflow);
    return 0;
  }
  return value;
}

// "!" and "#" always fit; "%" needs digits alone within 16 bits, "&" digits
// alone within 32 bits; any other number before them is a type mismatch.
void NumberReader::checkTypeMark(double value, bool digitsAlone, bool skipBlanks) {
  char mark = skipBlanks ? peekSkippingBlanks() : peek();
  bool fits = true;
  if (mark == '%') fits = digitsAlone && value >= -32768 && value <= 32767;
  if (mark == '&') fits = digitsAlone && value >= -2147483648.0 && value <= 2147483647.0;
  if (!fits) failure_ = RunError(kTypeMismatch);
}

// Rounds to a whole number, halves to the even neighbour.
double roundHalfEven(double value) {
  double whole = std::floor(value);
  double rest = value - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  return whole;
}

// The least magnitude that rounds to infinity as a single: halfway between
// the greatest single and 2^128, where halves go to the even 2^128.
constexpr double kSingleOverflow = 0x1.ffffffp127;

// ".0000012", "546.1166", "1200000": the digits around the point, zeros
// filling up to it, no "0" before a leading point.
std::string plainForm(const DecimalDigits& number) {
  const std::string& digits = number.digits;
  int count = static_cast<int>(digits.size());
  int before = number.point;
  std::string text;
  if (before <= 0) text.append(".").append(-before, '0').append(digits);
  if (before >= count) text.append(digits).append(before - count, '0');
  if (before > 0 && before < count) {
    text.append(digits, 0, before).append(".").append(digits, before);
  }
  return text;
}

// "1.234568E+07", "1E-08": one digit before the point, a signed exponent of
// at least two digits.
std::string exponentForm(const DecimalDigits& number) {
  std::string text = number.digits.substr(0, 1);
  if (number.digits.size() > 1) text.append(".").append(number.digits, 1);
  int exponent = number.point - 1;
  text.append(exponent < 0 ? "E-" : "E+");
  int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text.append("0");
  return text.append(std::to_string(magnitude));
}

// Plain when the value is digits x 10^e with e from -7 to 7 and at most
// seven digits stand before the point.
bool isPlain(const DecimalDigits& number) {
  int e = number.point - static_cast<int>(number.digits.size());
  return e >= -7 && e <= 7 && number.point <= 7;
}

}  // namespace

std::string numberText(int16_t value) {
  int magnitude = value < 0 ? -static_cast<int>(value) : value;
  std::string text = value < 0 ? "-" : " ";
  return text.append(std::to_string(magnitude));
}

// Seven significant digits, rounded from the 16-digit expansion.
std::string numberText(float value) {
  if (value == 0) return " 0";
  if (!std::isfinite(value)) throw RunError(kOverflow);
  DecimalDigits number = roundDigits(singleDigits(value), 7);
  std::string text = value < 0 ? "-" : " ";
  return text.append(isPlain(number) ? plainForm(number) : exponentForm(number));
}

std::string numberItemText(int16_t value) { return numberText(value) + " "; }

double textValue(std::string_view text) {
  std::optional<RunError> failure;
  double value = textValue(text, failure);
  if (failure) throw *failure;
  return value;
}

double textValue(std::string_view text, std::optional<RunError>& failure) {
  NumberReader reader(text);
  double value = reader.read();
  failure = reader.failure();
  return failure ? 0 : value;
}

// A whole number within range, as most values are, needs no rounding.
std::optional<int16_t> integerIfFits(double value) {
  if (value >= -32768 && value <= 32767) {
    auto truncated = static_cast<int16_t>(value);
    if (truncated == value) return truncated;
  }
  double whole = roundHalfEven(value);
  if (!(whole >= -32768 && whole <= 32767)) return std::nullopt;
  return static_cast<int16_t>(whole);
}

int16_t roundToInteger(double value) {
  std::optional<int16_t> whole = integerIfFits(value);
  if (!whole) throw RunError(kOverflow);
  return *whole;
}

std::optional<float> singleIfFits(double value) {
  if (std::fabs(value) >= kSingleOverflow) return std::nullopt;
  return static_cast<float>(value);
}

float toSingle(double value) {
  std::optional<float> single = singleIfFits(value);
  if (!single) throw RunError(kOverflow);
  return *single;
}

float floorValue(float value) { return std::floor(value); }

}  // namespace venkalo
