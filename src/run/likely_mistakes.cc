/*
 * Checks what a run has read for likely slips in its configuration and reports them through the
 * caller's Diagnostics. The checks are independent and keep no state between them, except the
 * tally of scanned logs, which is filled one log at a time and must be complete before it is told.
 * The exclusion check needs the door table as it stands after the logs are read, since doors met
 * in this run count as known. The item checks classify the first three items once, then word one
 * message from that result.
 */
#include "run/likely_mistakes.h"

#include <algorithm>
#include <numeric>

#include "textio/ascii.h"
#include "textio/dos_path.h"

namespace venkalo {
namespace {

// A swap of two neighbouring letters costs two edits here (LROD for LORD), so a smaller limit
// would miss it.
constexpr std::size_t kLikelyTypo = 2;

// The empty test comes first because name[0] is read right after it.
bool toldByTheDriver(std::string_view name) {
  return name.empty() || name[0] == ' ' ||
         std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Every door name the run knows: the table's, and those that found no slot.
std::vector<std::string_view> knownDoors(const DoorTable& table) {
  // The views borrow the names, so the table must stay unchanged while the list is in use. Slots
  // are numbered from 1, and the last used one is included.
  std::vector<std::string_view> names;
  for (int slot = 1; slot <= usedSlots(table); ++slot) names.push_back(table.slots[slot].name);
  for (const std::string& name : table.events.doorsNotRecorded) names.push_back(name);
  return names;
}

// A slash also separates dates, so 01/01/27 passes here too; callers that must tell a path from a
// date ask looksLikeDate as well.
bool hasPathSeparator(std::string_view text) {
  return text.find_first_of("\\/:") != std::string_view::npos;
}

// A year, or digits with the separators a date is written with.
bool looksLikeDate(std::string_view text) {
  // At least one digit is required, or a lone "-" and the empty string, which all_of accepts,
  // would pass as dates. A bare number such as 2 passes.
  bool digit = std::any_of(text.begin(), text.end(), isDigit);
  return digit && std::all_of(text.begin(), text.end(),
                              [](char c) { return isDigit(c) || c == '-' || c == '/' || c == '.' || c == ' '; });
}

}  // namespace

// Keeps a single row of the edit table: before pass i, row[j] is the distance from the first i - 1
// bytes of `a` to the first j of `b`. For LOD and LORD the last cell ends at 1, the inserted R. If
// either text is empty, the result is the other's length.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, as the next column needs the previous pass's value as its
      // diagonal.
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Names are compared byte for byte, so case counts.
void tellExclusionsMatchingNoDoor(const Configuration& config, const DoorTable& table,
                                  Diagnostics& diagnostics) {
  std::vector<std::string_view> doors = knownDoors(table);
  for (const std::string& name : config.exclusionList()) {
    if (toldByTheDriver(name) || std::find(doors.begin(), doors.end(), name) != doors.end()) continue;
    std::string_view nearest;
    // Starts one past the limit, so a door three edits away is never picked. The strict comparison
    // below keeps the first of equally near doors: for LERD, with LARD before LORD in the list,
    // LARD is named.
    std::size_t distance = kLikelyTypo + 1;
    for (std::string_view door : doors) {
      std::size_t d = editDistance(name, door);
      if (d < distance) {
        distance = d;
        nearest = door;
      }
    }
    std::string happened = "EX: name " + quotedText(name) + " matches no door in VENKALO.DAT or in this run's logs";
    if (nearest.empty()) {
      diagnostics.detail(resolveDosPath(kConfigurationName), happened, "it hides nothing");
    } else {
      diagnostics.problem(resolveDosPath(kConfigurationName),
                          happened + "; door " + quotedText(nearest) + " is near it, likely the one meant",
                          "it hides nothing: write EX:" + std::string(nearest) + " to hide that door");
    }
  }
}

// The order of the tests decides the answer, since one set of items can fit several. Items
// C:\CALLER and 2 fit a missing date, but the 2 would also pass as the rest of a date further
// down.
ItemShift itemShiftOf(const Configuration& config) {
  const int items = config.itemCount;
  // Tested before the item count, which would otherwise turn this case into kNone when no item was
  // taken.
  if (config.savedAsUtf16) return ItemShift::kUtf16;
  if (items < 1) return ItemShift::kNone;
  const std::string& date = config.startDate;
  // The empty test is needed because all_of is true for an empty text.
  bool wholeSecond = !config.basePath.empty() && std::all_of(config.basePath.begin(), config.basePath.end(), isDigit);
  if (items >= 2 && hasPathSeparator(date) && !looksLikeDate(date) && wholeSecond) return ItemShift::kDateMissing;
  bool thirdIsNumber = !config.nodeCountText.empty() &&
                       std::all_of(config.nodeCountText.begin(), config.nodeCountText.end(), isDigit);
  // A path cut by a comma: the part before it holds a separator, or a whole
  // date stands before it and the rest after it holds one.
  bool pathBeforeComma = hasPathSeparator(config.basePath) ||
                         (looksLikeDate(date) && !looksLikeDate(config.basePath) &&
                          hasPathSeparator(config.nodeCountText));
  // 01-01-27, then C:\BBS and OLD\CALLER, is a path cut in two. This has to precede the next test,
  // which would blame the date because item 3 holds a path.
  if (items >= 3 && pathBeforeComma && !thirdIsNumber && !config.nodeCountText.empty()) {
    return ItemShift::kCommaInPath;
  }
  // "JAN 1, 2027" without quotes leaves JAN 1 as item 1, 2027 as item 2 and the path as item 3;
  // either half of this test then finds it.
  if ((items >= 3 && hasPathSeparator(config.nodeCountText)) || (items >= 2 && looksLikeDate(config.basePath))) {
    return ItemShift::kCommaInDate;
  }
  return ItemShift::kNone;
}

void tellStartDateMistakes(const Configuration& config, Diagnostics& diagnostics) {
  if (config.itemCount < 1) return;
  // An empty date is told alone: the return keeps a shift from being reported on top of it.
  if (config.startDate.empty()) {
    diagnostics.problem(configurationItemPlace(1), "the start date is empty",
                        "the box shows blanks in its place; write on the first line the date the "
                        "statistics start from, as 01-01-27");
    return;
  }
  switch (itemShiftOf(config)) {
    case ItemShift::kNone:
    case ItemShift::kUtf16:
      return;
    case ItemShift::kDateMissing:
      diagnostics.problem(configurationItemPlace(1),
                          "the start date's line is missing: item 1, the start date's place, holds the path " +
                              quotedText(config.startDate) + ", and item 2 the number " +
                              quotedText(config.basePath),
                          "each item is read one place early and no caller log is read; write the date the "
                          "statistics start from on a first line of its own, as 01-01-27");
      return;
    case ItemShift::kCommaInPath:
      diagnostics.problem(configurationItemPlace(2),
                          "the caller-log base path " + quotedText(config.basePath) +
                              " is cut short by a comma: the rest of it, " + quotedText(config.nodeCountText) +
                              ", stands in the node count's place",
                          std::string(config.nodeCount < 0.5f ? "no caller log is read"
                                                              : "the node count is read from that rest") +
                              "; write the path between double quotes, as \"" +
                              config.basePath + ", " + config.nodeCountText + "\"");
      return;
    case ItemShift::kCommaInDate:
      break;
  }
  // A path in item 3 is given as the reason first. Without one, item 2 must have looked like a
  // date, or this case would not have been reached.
  std::string why = config.itemCount >= 3 && hasPathSeparator(config.nodeCountText)
                        ? "item 3, the node count's place, holds a path: " + quotedText(config.nodeCountText)
                        : "item 2, the caller-log base path's place, looks like the rest of a date: " +
                              quotedText(config.basePath);
  diagnostics.problem(configurationItemPlace(1),
                      "the start date " + quotedText(config.startDate) +
                          " looks cut short by a comma, and every item after it moved up by one (" + why + ")",
                      "the items are read where they stand; write the date between double quotes, as \"" +
                          config.startDate + ", " + config.basePath + "\", or without its comma");
}

// Call once for each log scanned, before tell.
void VisitlessLogs::logScanned(std::string place, int16_t node, long lines, long openings) {
  // Added for logs that are not kept as well, because one opening in any log silences the whole
  // report.
  openings_ += openings;
  // A log without lines is left out, so a run whose logs are all empty reports nothing here.
  if (lines > 0 && openings == 0) logs_.push_back({std::move(place), node, lines});
}

// Changes nothing, so a second call would repeat the report. Logs of 40 and 1 lines without an
// opening give "2 caller logs read (41 lines)", placed at the first of them.
void VisitlessLogs::tell(Diagnostics& diagnostics) const {
  if (openings_ > 0 || logs_.empty()) return;
  long lines = 0;
  for (const Log& log : logs_) lines += log.lines;
  std::string logs = logs_.size() == 1 ? "1 caller log" : std::to_string(logs_.size()) + " caller logs";
  diagnostics.problem(logs_.front().place,
                      logs + " read (" + std::to_string(lines) + " lines), and no door opened in " +
                          (logs_.size() == 1 ? "it" : "any") + ": no visit is recorded",
                      "check that the base path of VENKALO.CFG names the caller logs and that the board "
                      "logs its door visits");
  if (!diagnostics.wantsDetails()) return;
  for (const Log& log : logs_) {
    diagnostics.detail(log.place,
                       "node " + std::to_string(log.node) + ": " + std::to_string(log.lines) +
                           (log.lines == 1 ? " line read" : " lines read") + ", no door opened",
                       "nothing of it is counted");
  }
}

}  // namespace venkalo
