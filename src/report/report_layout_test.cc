/*
 * Compares the bytes that printReportHeader and printReportTable send to a ReportStream with text
 * put together from the box constants below. The streams have no output file, so bytes() returns
 * the whole output. Table cases go through expectTable, which frames a case's rows with kHead and
 * kBottom and ends with the totals line. Many expectations depend on where a line passes column
 * 80, so the lengths of the constants matter.
 */
#include "report/report_layout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/table_expectations.h"

namespace venkalo {
namespace {

using test::tableOf;

// With a corner byte at both ends the 63 line bytes give the box its 65 columns, the width of the
// head lines and of unbroken rows.
const std::string kDoubleLine(63, '\xCD');
const std::string kSingleLine(63, '\xC4');

const std::string kTitle =
    "    PCBoard  DOOR  Statistics  Reporting for Node(s) 1 - 4\r\n"
    "    VENKALO 1.3 \xB3 09/17/92\r\n"
    "    Latest Updates available at the VENKALO project\r\n";
const std::string kTopLine = "@X00@X1F\xD5" + kDoubleLine + "\xB8\r\n";
// These 42 columns, a date of 8 and the 15 of kStartedEnd make 65, the box width.
const std::string kStarted = "\xB3                Statistics started as of ";
const std::string kStartedEnd = "              \xB3";
// The literals are split after \xB3 where the next letter is a hex digit, as D is: unsplit, the
// escape would take in the letter as well.
const std::string kHead =
    "\xB3             Total  Total                       Total  1st-Cur \xB3\r\n"
    "\xB3" "Door - Name  Times  Hr:Mi   1ST Date   LST Date  Days   Times  \xB3\r\n"
    "\xB3" "Description  Used   Used     opened     opened   used   a day  \xB3\r\n"
    "\xC3" + kSingleLine + "\xB4\r\n";
const std::string kBottom = "\xC0" + kSingleLine + "\xD9\r\n@XFF\r\n";
const std::string kNoTotals = " TOTALS          0    0: 0";

const std::string kGamesRow =
    "\xB3GAMES          12    5:45   01-05-92   09-16-92   254    0.05  \xB3\r\n";

// Takes the dates in column order, first then last; DoorRecord holds the last date ahead of the
// first, so the initializer swaps them.
DoorRecord door(std::string name, int16_t times, int16_t minutes,
                std::string first, std::string last) {
  return {std::move(name), times, minutes, std::move(last), std::move(first)};
}

const DoorRecord kGames = door("GAMES", 12, 345, "01-05-92", "09-16-92");

std::string header(std::string_view nodeRange, std::string_view startDate) {
  ReportStream out;
  printReportHeader(out, nodeRange, startDate);
  return out.bytes();
}

TEST(ReportHeaderTest, WritesTitlesAndTheBoxTop) {
  // The title ahead of the node range has 53 characters: 53 + 30 = 83 passes column 80, so the
  // range moves to a new line.
  const std::string range30(30, 'N');
  const std::string date23(23, 'D');
  // 42 + 30 = 72 still fits, but the 15 characters of kStartedEnd would reach 87, so the break
  // falls between the date and the right side.
  const std::string date30(30, 'D');
  struct {
    std::string nodeRange, startDate, bytes;
  } cases[] = {
      {"1 - 4", "01-01-92",
       kTitle + kTopLine + kStarted + "01-01-92" + kStartedEnd},
      // A date of 23 characters makes the line exactly 80 columns.
      {"1 - 4", date23, kTitle + kTopLine + kStarted + date23 + kStartedEnd},
      {"1 - 4", date30,
       kTitle + kTopLine + kStarted + date30 + "\r\n" + kStartedEnd},
      {"1 - 4", "", kTitle + kTopLine + kStarted + kStartedEnd},
      {range30, "01-01-92",
       "    PCBoard  DOOR  Statistics  Reporting for Node(s) \r\n" + range30 +
           "\r\n" + kTitle.substr(kTitle.find("    VENKALO")) + kTopLine +
           kStarted + "01-01-92" + kStartedEnd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(header(c.nodeRange, c.startDate), c.bytes) << c.startDate;
  }
}

// Header and table together: the table head starts a new line by the
// 80-column rule, or follows a header line that was already broken.
TEST(ReportLayoutTest, TableHeadAfterTheHeader) {
  // With this date the break leaves 15 columns on the line, and a head line of 65 then ends
  // exactly at column 80, so no further line end is added.
  const std::string date30(30, 'D');
  struct {
    std::string startDate, bytes;
  } cases[] = {
      {"01-01-92", kTitle + kTopLine + kStarted + "01-01-92" + kStartedEnd +
                       "\r\n" + kHead + kBottom + kNoTotals},
      {date30, kTitle + kTopLine + kStarted + date30 + "\r\n" + kStartedEnd +
                   kHead + kBottom + kNoTotals},
  };
  for (const auto& c : cases) {
    ReportStream out;
    ReportTotals totals;
    printReportHeader(out, "1 - 4", c.startDate);
    printReportTable(out, DoorTable{}, {}, totals);
    EXPECT_EQ(out.bytes(), c.bytes) << c.startDate;
  }
}

struct TableCase {
  const char* what;
  std::vector<DoorRecord> doors;
  // In year, month, day order, unlike the row dates; when empty, the rate uses the row's own days.
  std::string latestKey;
  std::vector<std::string> hidden;
  std::string rows;
  std::string totalsLine;
};

void expectTable(const TableCase& c) {
  DoorTable table = tableOf(c.doors, c.latestKey);
  // Printing must leave the slots as they were, order included, so a copy is kept for the
  // comparison.
  const DoorTable before = table;
  ReportStream out;
  ReportTotals totals;
  printReportTable(out, table, c.hidden, totals);
  EXPECT_EQ(out.bytes(), kHead + c.rows + kBottom + c.totalsLine) << c.what;
  EXPECT_EQ(table.slots, before.slots) << c.what;
}

TEST(ReportTableTest, RowsAndTotals) {
  const DoorRecord chess = door("CHESS", 1, 30, "01-05-92", "01-05-92");
  const DoorRecord hidden = door("HIDDEN", 50, 600, "01-05-92", "09-16-92");
  // Totals cover the printed rows alone: without HIDDEN, 30 + 345 minutes make 375, or 6:15. Two
  // doors of 32,767 uses stop at the 16-bit limit. A leading % marks a number wider than its
  // field.
  const TableCase cases[] = {
      {"example row", {kGames}, "920917", {}, kGamesRow,
       " TOTALS         12    5:45"},
      {"no doors", {}, "920917", {}, "", kNoTotals},
      {"only hidden doors", {kGames, hidden}, "920917", {"HIDDEN", "GAMES"},
       "", kNoTotals},
      {"lower-case entry hides nothing", {kGames}, "920917", {"games"},
       kGamesRow, " TOTALS         12    5:45"},
      {"slot order kept, hidden door left out", {chess, hidden, kGames},
       "920917", {"HIDDEN"},
       "\xB3" "CHESS           1     :30   01-05-92   01-05-92     1    0.00  \xB3\r\n" +
           kGamesRow,
       " TOTALS         13    6:15"},
      {"minutes below an hour as counted",
       {door("SHORT", 2, 58, "09-16-92", "09-17-92")}, "920917", {},
       "\xB3SHORT           2     :58   09-16-92   09-17-92     1    2.00  \xB3\r\n",
       " TOTALS          2    0:58"},
      {"empty latest key divides by days used",
       {door("TENDAYS", 10, 60, "01-01-92", "01-11-92")}, "", {},
       "\xB3TENDAYS        10    1: 0   01-01-92   01-11-92    10    1.00  \xB3\r\n",
       " TOTALS         10    1: 0"},
      {"times total saturates",
       {door("BIG1", 32767, 0, "09-17-92", "09-17-92"),
        door("BIG2", 32767, 0, "09-17-92", "09-17-92")},
       "920917", {},
       "\xB3" "BIG1       32,767     : 0   09-17-92   09-17-92     1  %32767.00  \xB3\r\n"
       "\xB3" "BIG2       32,767     : 0   09-17-92   09-17-92     1  %32767.00  \xB3\r\n",
       " TOTALS     32,767    0: 0"},
  };
  for (const TableCase& c : cases) expectTable(c);
}

TEST(ReportTableTest, DoorNames) {
  // The name column shows eight characters, but hiding compares the full name: LONGDOORX prints as
  // LONGDOOR, yet the entry LONGDOOR does not hide it.
  const TableCase cases[] = {
      {"eight characters, no filling blanks",
       {door("ABCDEFGH", 1, 5, "09-17-92", "09-17-92")}, "920917", {},
       "\xB3" "ABCDEFGH        1     : 5   09-17-92   09-17-92     1    1.00  \xB3\r\n",
       " TOTALS          1    0: 5"},
      {"empty name, eight blanks", {door("", 1, 5, "09-17-92", "09-17-92")},
       "920917", {},
       "\xB3                1     : 5   09-17-92   09-17-92     1    1.00  \xB3\r\n",
       " TOTALS          1    0: 5"},
      {"nine characters show eight",
       {door("LONGDOORX", 1, 5, "09-17-92", "09-17-92")}, "920917",
       {"LONGDOOR"},
       "\xB3LONGDOOR        1     : 5   09-17-92   09-17-92     1    1.00  \xB3\r\n",
       " TOTALS          1    0: 5"},
      {"the full name is hidden",
       {door("LONGDOORX", 1, 5, "09-17-92", "09-17-92")}, "920917",
       {"LONGDOORX"}, "", kNoTotals},
  };
  for (const TableCase& c : cases) expectTable(c);
}

// Dates from a damaged statistics file push a row past 80 columns; the line
// breaks come before text pieces only, never before a number field.
TEST(ReportTableTest, LongDatesBreakRowsBeforeTextPieces) {
  // The long dates still begin with a normal date and end in 92, and the expected rows keep 254
  // days and the rate 0.05.
  const std::string first40 = "01-05-92" + std::string(30, '.') + "92";
  const std::string first60 = "01-05-92" + std::string(50, '.') + "92";
  const std::string last50 = "09-16-92" + std::string(40, '.') + "92";
  // These are 29 columns: 29 + 60 and 29 + 8 + 3 + 50 pass column 80, so the long date starts a
  // line. 29 + 40 + 3 + 8 is exactly 80, so the last date stays and the days field runs on to 86.
  const std::string start = "\xB3GAMES          12    5:45   ";
  const TableCase cases[] = {
      {"the side after the rate starts a line",
       {door("GAMES", 12, 345, first60, "09-16-92")}, "920917", {},
       start + "\r\n" + first60 + "   09-16-92   254    0.05\r\n  \xB3\r\n",
       " TOTALS         12    5:45"},
      {"a long last date starts a line",
       {door("GAMES", 12, 345, "01-05-92", last50)}, "920917", {},
       start + "01-05-92   \r\n" + last50 + "   254    0.05  \xB3\r\n",
       " TOTALS         12    5:45"},
      {"fields run past column 80, the next text breaks",
       {door("GAMES", 12, 345, first40, "09-16-92")}, "920917", {},
       start + first40 + "   09-16-92   254\r\n    0.05  \xB3\r\n",
       " TOTALS         12    5:45"},
  };
  for (const TableCase& c : cases) expectTable(c);
}

}  // namespace
}  // namespace venkalo
