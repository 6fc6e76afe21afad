/*
 * Builds expected values for tests from the program's own number and time formatting and from
 * simple byte loops and searches.
 */
#include "testing/reference_text.h"

#include "textio/number_text.h"

namespace venkalo {

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string numberItemText(float value) { return numberText(value) + " "; }

std::size_t positionOf(std::string_view text, std::string_view phrase) {
  std::size_t at = text.find(phrase);
  // find counts from 0, so "b" in "abc" is found at 1 and gives 2, leaving 0 free for absent.
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string doorTimeText(int16_t minutes, TimeTotals& totals) {
  return doorTimeColumn(minutes, totals).text();
}

std::string totalTimeText(TimeTotals& totals) { return totalTimeColumn(totals).text(); }

}  // namespace venkalo
