// The steps of a line, as scanOpenLog and the scans ahead take each line
// of a log through them (the list is examineLine's). Inline and included by
// caller_log.cc (and its test) alone, so that its one scan loop compiles
// them into itself: they run once a line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "scan/caller_log.h"
#include "scan/line_text.h"
#include "scan/log_lines.h"
#include "scan/visit_duration.h"
#include "stats/door_name.h"
#include "textio/ascii.h"
#include "textio/run_error.h"
#include "textio/text_position.h"

namespace venkalo::line_steps {

constexpr std::string_view kReturn = "BACK FROM DOS";
constexpr std::string_view kSeparator = "**************";
constexpr std::string_view kOpenTimeMark = ") AT ";
constexpr std::string_view kBackTimeMark = "FROM DOS AT";
constexpr std::string_view kFromDos = "FROM DOS";
constexpr std::ptrdiff_t kTimeLength = 5;
constexpr std::size_t kDateLength = 8;

// Step 4: a line whose third and sixth characters are "-" starts a day.
inline bool startsDay(std::string_view line) {
  return line.size() >= 6 && line[2] == '-' && line[5] == '-';
}

// A byte that a date may not keep as it stands: one that makeShownSafe
// changes, since the date is shown to every caller.
inline bool needsCareInDate(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || byte == '@';
}

// Whether one of the eight bytes of `word` needs care in a date: each test
// sets a byte's high bit where the byte is below 0x20 (a byte with its own
// high bit set never is), or is 0x7F or "@" (where the word XORed with it
// has a zero byte). Exact as a yes or no.
inline bool wordNeedsCareInDate(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  auto zeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return (((word - 0x20 * kOnes) & ~word & kHigh) | zeroByte(word ^ (0x7F * kOnes)) |
          zeroByte(word ^ ('@' * kOnes))) != 0;
}

// A date of eight bytes, the usual one, is looked at as one word.
inline bool dateNeedsCare(std::string_view date) {
  if (date.size() == kDateLength) {
    uint64_t word;
    std::memcpy(&word, date.data(), sizeof word);
    return wordNeedsCareInDate(word);
  }
  return std::any_of(date.begin(), date.end(), needsCareInDate);
}

// The date of a dated line, made safe to show; the visits waiting for the
// run's first date take it before anything else the line does.
// A date of eight bytes the same as the one kept, the usual case (a call's
// log-on and log-off lines are of one day), is safe already and changes
// nothing; nor are visits waiting once a date is kept.
// A date not the one kept: its fallback, out of the line's inlined path.
[[gnu::noinline]] inline void noteNewDate(ScanState& scan, DoorTable& table, std::string_view line,
                                          std::string_view text) {
  KeptText& date = scan.visit.currentDate;
  date.assignUpperCased(line, text);
  if (dateNeedsCare(text)) [[unlikely]] {
    std::string safe(date);
    makeShownSafe(safe);
    date = safe;
  }
  if (!scan.waitingForDate.empty()) [[unlikely]] dateWaitingVisits(scan, table);
}

[[gnu::always_inline]] inline void noteDate(ScanState& scan, DoorTable& table, std::string_view line) {
  if (!startsDay(line)) return;
  std::string_view text = line.substr(0, kDateLength);
  if (std::string_view kept = scan.visit.currentDate; text.size() == kDateLength && kept.size() == kDateLength) {
    uint64_t textWord;
    uint64_t keptWord;
    std::memcpy(&textWord, text.data(), sizeof textWord);
    std::memcpy(&keptWord, kept.data(), sizeof keptWord);
    if (textWord == keptWord) return;
  }
  noteNewDate(scan, table, line, text);
}

// Only the last dated one of the records sets the date; visits waiting for
// the run's first date take the first.
inline void noteLastDate(ScanState& scan, DoorTable& table, const RecordLines& records) {
  if (!scan.waitingForDate.empty()) [[unlikely]] {
    for (std::size_t index = 0; index < records.count; ++index) {
      if (startsDay(records.line(index))) {
        noteDate(scan, table, records.line(index));
        break;
      }
    }
  }
  for (std::size_t index = records.count; index-- > 0;) {
    if (startsDay(records.line(index))) {
      noteDate(scan, table, records.line(index));
      return;
    }
  }
}

// Only the last two of the records stay in the window.
inline void moveWindowOver(LineWindow& window, const RecordLines& records) {
  std::size_t count = records.count;
  for (std::size_t index = count - std::min<std::size_t>(count, 2); index < count; ++index) {
    window.shift();
    window.view(records.line(index));
  }
}

// With no door open a line can only bring a date (step 4): steps 5 to 7
// need an open door, step 8 an opening. So the records before the next
// opening are passed at once, leaving the date and the window as the steps
// would line by line. "Quiet" records are these: lines of the log's usual
// length (records, see RecordLines) that no step but the date's can act on.
inline RecordLines passQuietRecords(LogLines& lines, ScanState& scan, DoorTable& table,
                                    std::size_t most = SIZE_MAX) {
  RecordLines quiet = lines.passRecordsBeforeOpening(most);
  scan.log.linesRead += static_cast<long>(quiet.count);
  noteLastDate(scan, table, quiet);
  moveWindowOver(scan.window, quiet);
  return quiet;
}

// Steps 1 and 2: the window moves on by one line, then the next line is
// read; false when none is left. Inlined into the scan loop: it runs once a
// line.
[[gnu::always_inline]] inline bool readNextLine(LogLines& lines, ScanState& scan) {
  scan.window.shift();
  if (!lines.readInto(scan)) return false;
  scan.log.linesRead++;
  return true;
}

// Position (from 1) in `line` of the first `phrase` at offset (from 0)
// `fromOffset` or later; it is tried first just there, where it most often
// stands. Inline, so that each caller's constant phrase is compared by words
// chosen when compiling.
inline std::size_t positionAtOrAfter(std::string_view line, std::size_t fromOffset,
                                     std::string_view phrase) {
  if (holdsPhraseAt(line, fromOffset, phrase)) return fromOffset + 1;
  std::size_t position = phrasePosition(line.substr(fromOffset), phrase);
  return position == 0 ? 0 : position + fromOffset;
}

// The first ") AT " cannot start before the line's first ")", at position
// `closePosition` (from 1).
inline std::size_t openTimeMarkPosition(std::string_view line, std::ptrdiff_t closePosition) {
  return positionAtOrAfter(line, static_cast<std::size_t>(closePosition - 1), kOpenTimeMark);
}

// A byte that the name may not keep as it stands: a double quote, or one
// that makeShownSafe changes.
inline bool needsCareInName(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || byte == '@' || byte == '"';
}

// The door name lies between the line's first "(" and its first ")"; a ")"
// missing or before the "(" leaves no name, and the line stops the scan
// (false, nothing noted), so a line that gets past the name holds a ")".
// Positions from 1. A double quote in the name becomes an apostrophe, so that the name is
// saved in a form that loads back as itself; then the name is made safe to
// show (see makeShownSafe), since the report is shown to every caller.
inline bool noteDoorOpened(VisitState& visit, std::string_view line) {
  auto open = static_cast<std::ptrdiff_t>(positionOf(line, '('));
  auto close = static_cast<std::ptrdiff_t>(positionOf(line, ')'));
  if (close <= open) [[unlikely]] return false;
  std::string_view name = charsAt(line, open + 1, close - open - 1);
  auto mark = static_cast<std::ptrdiff_t>(openTimeMarkPosition(line, close));
  visit.doorName.assignUpperCased(line, name);
  std::string_view kept = visit.doorName;
  if (std::any_of(kept.begin(), kept.end(), needsCareInName)) {
    std::string changed(kept);
    if (kept.find('"') != std::string_view::npos) {
      std::replace(changed.begin(), changed.end(), '"', '\'');
      if (visit.apostrophedName.empty()) visit.apostrophedName = changed;
    }
    makeShownSafe(changed);
    visit.doorName = changed;
  }
  visit.openTime.assignUpperCased(line, charsAt(line, mark + std::ssize(kOpenTimeMark), kTimeLength));
  visit.doorOpen = true;
  return true;
}

// Position (from 1) of the first "FROM DOS AT" of a line whose first "BACK
// FROM DOS" is at offset (from 0) `backOffset`. No end of "FROM DOS AT" is a
// start of "BACK FROM DOS", and no "F" stands in the return's "BACK ", so
// the first "FROM DOS AT" lies wholly before the return, or starts at the
// return's own "FROM DOS" (the usual case), or after it.
inline std::size_t backTimeMarkPosition(std::string_view line, std::size_t backOffset) {
  // A return after the indent leaves no room for one before it.
  if (backOffset >= kBackTimeMark.size()) {
    std::size_t before = phrasePosition(line.substr(0, backOffset), kBackTimeMark);
    if (before != 0) return before;
  }
  return positionAtOrAfter(line, backOffset + kReturn.size() - kFromDos.size(), kBackTimeMark);
}

// The back time follows "FROM DOS AT" after one more character.
inline void noteBackFromDos(VisitState& visit, std::string_view line, std::size_t backOffset) {
  auto mark = static_cast<std::ptrdiff_t>(backTimeMarkPosition(line, backOffset));
  visit.backTime.assignUpperCased(line, charsAt(line, mark + std::ssize(kBackTimeMark) + 1, kTimeLength));
  visit.backFromDos = true;
}

// Step 6's test: the offset of the line's first return phrase, npos when it
// has none. It most often stands after the log's indent of six blanks.
constexpr std::size_t kIndent = 6;
static_assert(standsAlone(kReturn));

inline std::size_t returnOffset(const VisitState& visit, std::string_view line) {
  return visit.doorOpen ? phraseOffsetTriedAt(line, kIndent, kReturn) : std::string_view::npos;
}

inline bool holdsSeparator(std::string_view line) {
  return line.find(kSeparator) != std::string_view::npos;
}

// The reader's answer when it has one.
inline bool holdsOpening(const ScanState& scan, std::string_view line) {
  return scan.opening.has_value() ? *scan.opening : holdsDoorOpening(line);
}

// Steps 3 to 8 for the line in scan.window.current(). Step 3 is how the
// line is looked at: the phrase tests ignore case, and each text copied from
// the line is upper-cased. Gives the stop when the line stops the scan, at
// the step that meets it (the steps before it have done their part).
[[gnu::always_inline]] inline LineStop examineLine(ScanState& scan, DoorTable& table) {
  std::string_view line = scan.window.current();
  VisitState& visit = scan.visit;
  // Step 4: a dated line.
  noteDate(scan, table, line);
  // Step 5: a return seen at an earlier line.
  if (visit.doorOpen && visit.backFromDos) closeVisitByTimes(scan, table);
  // Step 6: a return line.
  if (std::size_t back = returnOffset(visit, line); back != std::string_view::npos) {
    noteBackFromDos(visit, line, back);
  }
  // Step 7: a separator.
  if (visit.doorOpen && !visit.backFromDos && holdsSeparator(line)) {
    if (LineStop stop = closeVisitBySeparator(scan, table); stop != LineStop::kNone) [[unlikely]] {
      return stop;
    }
  }
  // Step 8: an opening line. A visit still open, its return not yet seen,
  // is left uncounted: the new opening takes its place.
  // It is noted once the opening has been taken: one that stops the scan
  // leaves the open visit as it was.
  if (holdsOpening(scan, line)) {
    if (visit.doorOpen && !visit.backFromDos) [[unlikely]] {
      std::string left(visit.doorName);
      if (!noteDoorOpened(visit, line)) return LineStop::kOpeningWithoutClose;
      (scan.openFromEarlierLog ? scan.uncounted.endedByNextLog : scan.uncounted.openedAgain).note(left);
    } else if (!noteDoorOpened(visit, line)) [[unlikely]] {
      return LineStop::kOpeningWithoutClose;
    }
    visit.openedOnNode = scan.node;
    visit.openedOnLine = scan.log.linesRead;
    scan.openFromEarlierLog = false;
    scan.log.doorsOpened++;
  }
  return LineStop::kNone;
}

}  // namespace venkalo::line_steps
