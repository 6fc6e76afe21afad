// The report: title lines and the box's first lines before the scan, then the
// table head, one row per shown door, the bottom line and the totals line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "report/report_stream.h"
#include "report/time_text.h"
#include "stats/door_table.h"

namespace venkalo {

// Totals of the written rows.
struct ReportTotals {
  int16_t timesTotal = 0;
  TimeTotals time;
  bool timesStopped = false;  // the times total stopped at 32767
};

// Ends without a line end: the table head's first piece starts a new line by
// the 80-column rule.
void printReportHeader(ReportStream& out, std::string_view nodeRangeText,
                       std::string_view startDateText);

// Rows in slot order; doors named in `hidden` get no row and no share of the
// totals. The table is only read. Ends without a line end.
void printReportTable(ReportStream& out, const DoorTable& table,
                      std::span<const std::string> hidden,
                      ReportTotals& totals);

}  // namespace venkalo
