// What a sysop likely got wrong in VENKALO.CFG, or in where it points, told
// with how to put it right. Each check looks at what the run has read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/configuration.h"
#include "stats/door_table.h"
#include "textio/diagnostics.h"

namespace venkalo {

// The fewest single-byte insertions, deletions and replacements that make
// `a` into `b` (Levenshtein).
std::size_t editDistance(std::string_view a, std::string_view b);

// Each EX: name in capitals that matches no door of the table (loaded from
// VENKALO.DAT or seen in this run's logs) nor any door that found no slot:
// a problem when a door lies within two edits of it (named as the likely
// meaning), a detail otherwise. Names with lower-case letters or a blank
// first are the driver's to tell.
void tellExclusionsMatchingNoDoor(const Configuration& config, const DoorTable& table,
                                  Diagnostics& diagnostics);

// How the first three items stand out of their places, as found by what
// each holds, in this order: the file saved as UTF-16 (told as it is read,
// no item taken); the start date's line missing (item 1 holds a path, item 2
// a whole number); the base path cut by a comma (item 2 holds a path, or a
// whole date stands before it and item 3 holds a path; item 3 is no number);
// the start date cut by a comma (item 2 looks like the rest of a
// date, or item 3 holds a path).
enum class ItemShift { kNone, kUtf16, kDateMissing, kCommaInPath, kCommaInDate };
ItemShift itemShiftOf(const Configuration& config);

// An empty start date, and the item shift found (see ItemShift), named as
// the cause with how to mend it: what it leads to (a date too wide, too few
// items, a node count that is no number) is told here with it.
void tellStartDateMistakes(const Configuration& config, Diagnostics& diagnostics);

// The logs that held lines, for a run that found no door opened in any of
// them, so recorded no visit: the base path may name other files, or the
// board log no door visits.
class VisitlessLogs {
 public:
  void logScanned(std::string place, int16_t node, long lines, long openings);
  // Told once the node loop has ended: one problem for the run, and with
  // details each such log.
  void tell(Diagnostics& diagnostics) const;

 private:
  struct Log {
    std::string place;
    int16_t node;
    long lines;
  };
  std::vector<Log> logs_;  // those with lines and no opening
  long openings_ = 0;      // in every log scanned
};

}  // namespace venkalo
