/*
 * Lays out the door usage report as fixed-width text: title lines, a 65-column box with a row for
 * each door not hidden, and a totals line. printReportHeader opens the box and printReportTable
 * finishes it, so they run in that order on one ReportStream. Rows follow slot order, so any
 * ranking has to be done beforehand. Times and minutes add up in the caller's ReportTotals as rows
 * are written.
 */
#include "report/report_layout.h"

#include <algorithm>
#include <cstddef>

#include "report/day_count.h"
#include "report/ranking.h"
#include "textio/field_format.h"

namespace venkalo {

namespace {

constexpr std::string_view kVersion = "1.3";
constexpr std::string_view kBuildDate = "09/17/92";
constexpr std::size_t kNameWidth = 8;

// CP437 box characters.
constexpr std::string_view kSide = "\xB3";
constexpr char kDoubleLine = '\xCD';
constexpr char kSingleLine = '\xC4';

// A box line: corner, 63 line characters as one piece, corner, line end.
void writeBoxLine(ReportStream& out, std::string_view left, char line,
                  std::string_view right) {
  out.writePiece(left);
  out.writePiece(std::string(63, line));
  out.writePiece(right);
  out.endLine();
}

void writeTitleLines(ReportStream& out, std::string_view nodeRangeText) {
  out.writePiece("    PCBoard  DOOR  Statistics  Reporting for Node(s) ");
  out.writePiece(nodeRangeText);
  out.endLine();
  out.writePiece("    VENKALO ");
  out.writePiece(kVersion);
  out.writePiece(" ");
  out.writePiece(kSide);
  out.writePiece(" ");
  out.writePiece(kBuildDate);
  out.endLine();
  out.writePiece("    Latest Updates available at ");
  out.writePiece("the VENKALO project");
  out.endLine();
}

void writeTableHead(ReportStream& out) {
  out.writePiece("\xB3             Total  Total                       Total");
  out.writePiece("  1st-Cur \xB3");
  out.endLine();
  // The literal is split after \xB3 because a hex escape takes in every hex digit that follows,
  // and "D" is one.
  out.writePiece("\xB3" "Door - Name  Times  Hr:Mi   1ST Date   LST Date  Days   Times  \xB3");
  out.endLine();
  out.writePiece("\xB3" "Description  Used   Used     opened     opened   used   a day  \xB3");
  out.endLine();
  writeBoxLine(out, "\xC3", kSingleLine, "\xB4");
}

// The name in eight columns; a longer name shows its first eight characters.
void writeName(ReportStream& out, std::string_view name) {
  std::string_view shown = name.substr(0, std::min(name.size(), kNameWidth));
  out.writePiece(shown);
  // The cut above keeps this subtraction from wrapping; a five-letter name gets three blanks.
  out.writePiece(std::string(kNameWidth - shown.size(), ' '));
}

void writeTimeColumn(ReportStream& out, const TimeColumn& column) {
  out.writeField(column.hours);
  out.writePiece(column.colon);
  out.writeField(column.minutes);
}

// Side, name, times used and Hr:Mi; the time goes into the totals.
void writeRowStart(ReportStream& out, const DoorRecord& door,
                   TimeTotals& time) {
  out.writePiece(kSide);
  writeName(out, door.name);
  out.writePiece("   ");
  out.writeField(formatField("##,###", door.timesUsed));
  writeTimeColumn(out, doorTimeColumn(door.minutesUsed, time));
}

// A date not known yet stands as blanks of a date's width, so that the row
// keeps the box's width.
void writeDate(ReportStream& out, std::string_view date) {
  out.writePiece(date.empty() ? std::string_view("        ") : date);
}

// Dates, days used and times a day, then the side and the line end.
void writeRowEnd(ReportStream& out, const DoorRecord& door,
                 std::string_view latestDateKey) {
  out.writePiece("   ");
  writeDate(out, door.firstDate);
  out.writePiece("   ");
  writeDate(out, door.lastDate);
  // Days used spans the door's own dates, but the rate divides by the days up to the table's
  // latest date when its key is not empty. With 40 uses from 01-05-92 to 01-12-92 and a latest
  // date of 01-25-92, the row shows 7 days and 40 / 20 = 2.00 a day.
  int16_t daysUsed = dayCount(door.firstDate, door.lastDate);
  out.writeField(formatField("##,###", daysUsed));
  out.writePiece("  ");
  out.writeField(formatField("###.##", timesPerDay(door, latestDateKey)));
  out.writePiece("  \xB3");
  out.endLine();
}

bool isHidden(std::span<const std::string> hidden, std::string_view name) {
  // Matches the full name, case included, not the eight characters shown.
  return std::find(hidden.begin(), hidden.end(), name) != hidden.end();
}

void writeTotalsLine(ReportStream& out, ReportTotals& totals) {
  // Eleven characters and a seven-wide field end in column 18, as do a row's side, name, gap and
  // count (1 + 8 + 3 + 6).
  out.writePiece(" TOTALS    ");
  out.writeField(formatField("###,###", totals.timesTotal));
  writeTimeColumn(out, totalTimeColumn(totals.time));
}

}  // namespace

void printReportHeader(ReportStream& out, std::string_view nodeRangeText,
                       std::string_view startDateText) {
  writeTitleLines(out, nodeRangeText);
  // PCBoard colour codes: @X00 saves the current colour, and the @XFF after the box's bottom line
  // restores it.
  out.writePiece("@X00");
  out.writePiece("@X1F");
  writeBoxLine(out, "\xD5", kDoubleLine, "\xB8");
  out.writePiece("\xB3                Statistics started as of ");
  out.writePiece(startDateText);
  out.writePiece("              \xB3");
}

void printReportTable(ReportStream& out, const DoorTable& table,
                      std::span<const std::string> hidden,
                      ReportTotals& totals) {
  writeTableHead(out);
  for (int slot = 1; slot <= usedSlots(table); ++slot) {
    const DoorRecord& door = table.slots[slot];
    // Skipped before writeRowStart, which adds the door's minutes to the totals, so a hidden door
    // counts in neither total.
    if (isHidden(hidden, door.name)) continue;
    writeRowStart(out, door, totals.time);
    writeRowEnd(out, door, table.latestDateKey);
    // The flag is only ever set here, so a later addition cannot clear it.
    if (addSaturatedTo(totals.timesTotal, door.timesUsed)) totals.timesStopped = true;
  }
  writeBoxLine(out, "\xC0", kSingleLine, "\xD9");
  out.writePiece("@XFF");
  out.endLine();
  writeTotalsLine(out, totals);
}

}  // namespace venkalo
