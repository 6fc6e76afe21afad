#include "scan/visit_duration.h"

#include <algorithm>
#include <vector>

#include "scan/line_text.h"
#include "textio/ascii.h"
#include "textio/number_text.h"
#include "textio/text_position.h"

namespace venkalo {

namespace {

constexpr int16_t kMinutesPerDay = 1440;

// The minutes figure stands two characters after "MINUTES USED".
constexpr std::string_view kMinutesUsed = "MINUTES USED";
constexpr std::ptrdiff_t kFigureOffset = 14;
constexpr std::ptrdiff_t kFigureLength = 3;

int16_t wrapped(int value) { return static_cast<int16_t>(value); }

bool isTwoDigits(std::string_view part) {
  return part.size() == 2 && isDigit(part[0]) && isDigit(part[1]);
}

int twoDigitsValue(std::string_view part) { return (part[0] - '0') * 10 + (part[1] - '0'); }

// The value of a part of a time text. Two digits, the usual case, are read
// directly; anything else goes through the general rule.
double partValue(std::string_view part) {
  if (isTwoDigits(part)) return twoDigitsValue(part);
  return textValue(part);
}

// The minutes figure. Digits followed by nothing but blanks, the usual
// case, are read directly; anything else goes through the general rule.
double figureValue(std::string_view figure) {
  std::size_t digits = 0;
  while (digits < figure.size() && isDigit(figure[digits])) ++digits;
  bool plain = digits > 0 && figure.find_first_not_of(' ', digits) == std::string_view::npos;
  if (!plain) return textValue(figure);
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (figure[i] - '0');
  return value;
}

}  // namespace

// The hours are the first two characters, the minutes the last two. When
// both are two digits, the usual case, they are whole numbers that need no
// rounding, and their sum cannot wrap; they are read where they stand.
int16_t minuteOfDay(std::string_view time) {
  if (time.size() >= 2) {
    const char* h = time.data();
    const char* m = time.data() + time.size() - 2;
    if (isDigit(h[0]) && isDigit(h[1]) && isDigit(m[0]) && isDigit(m[1])) {
      return static_cast<int16_t>(((h[0] - '0') * 10 + (h[1] - '0')) * 60 + (m[0] - '0') * 10 +
                                  (m[1] - '0'));
    }
  }
  std::string_view hours = time.substr(0, 2);
  std::string_view minutes = lastChars(time, 2);
  int16_t hoursPart = roundToInteger(partValue(hours) * 60);
  int16_t minutesPart = roundToInteger(partValue(minutes));
  return wrapped(minutesPart + hoursPart);
}

// A return earlier in the day than the opening counts as the next day.
void closeVisitByTimes(ScanState& scan, DoorTable& table) {
  VisitState& visit = scan.visit;
  int16_t open = minuteOfDay(visit.openTime);
  int16_t back = minuteOfDay(visit.backTime);
  if (back < open) back = wrapped(back + kMinutesPerDay);
  visit.pendingMinutes = wrapped(back - open);
  closeVisit(scan, table);
}

// The caller's minutes stand in the line two before the separator. A figure
// that does not fit a 16-bit integer fails here and leaves the visit open.
void closeVisitBySeparator(ScanState& scan, DoorTable& table) {
  std::string_view line = scan.window.secondPrevious();
  auto at = static_cast<std::ptrdiff_t>(phrasePosition(line, kMinutesUsed));
  std::string figure;
  assignUpperCased(figure, charsAt(line, at + kFigureOffset, kFigureLength));
  scan.visit.pendingMinutes = roundToInteger(figureValue(figure));
  closeVisit(scan, table);
}

void closeVisit(ScanState& scan, DoorTable& table) {
  VisitState& visit = scan.visit;
  visit.doorOpen = false;
  visit.backFromDos = false;
  if (scan.visitsAside != nullptr) [[unlikely]] {
    scan.visitsAside->add(visit.doorName, visit.pendingMinutes, visit.currentDate);
  } else {
    std::string_view date = visit.currentDate;
    int slot = recordVisit(table, scan.slots, visit.doorName, visit.pendingMinutes, date);
    // Before the run's first date a visit's date waits for it.
    if (date.empty() && slot != 0) [[unlikely]] {
      std::vector<int>& waiting = scan.waitingForDate;
      if (std::find(waiting.begin(), waiting.end(), slot) == waiting.end()) waiting.push_back(slot);
    }
  }
  visit.pendingMinutes = 0;
}

// Every visit waiting has the same date: one per door moves its dates as
// all of them would.
void dateWaitingVisits(ScanState& scan, DoorTable& table) {
  for (int slot : scan.waitingForDate) dateVisit(table, scan.slots, slot, scan.visit.currentDate);
  scan.waitingForDate.clear();
}

}  // namespace venkalo
