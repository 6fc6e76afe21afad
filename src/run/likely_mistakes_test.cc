#include "run/likely_mistakes.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/recorded_diagnostics.h"

namespace venkalo {
namespace {

TEST(EditDistanceTest, CountsInsertionsDeletionsAndReplacements) {
  const struct {
    const char* a;
    const char* b;
    std::size_t distance;
  } cases[] = {
      {"", "", 0},          {"SYSOP", "SYSOP", 0}, {"SYSOPP", "SYSOP", 1}, {"SYSOP", "SYSOPP", 1},
      {"LROD", "LORD", 2},  {"TRIVA", "TRIVIA", 1}, {"MAIL", "MALE", 2},  {"", "ABC", 3},
      {"KITTEN", "SITTING", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

Configuration configuration(std::string date, std::string base, std::string count) {
  Configuration config;
  config.startDate = std::move(date);
  config.basePath = std::move(base);
  config.nodeCountText = std::move(count);
  config.itemCount = 3;
  return config;
}

// What the start date check tells, or nothing: a date cut by a comma shows
// in the items after it; ordinary items do not look like that.
TEST(StartDateMistakesTest, TellsOnlyAnEmptyDateOrItemsShiftedByAComma) {
  const struct {
    Configuration config;
    const char* told;  // the start of what is told, or "" for nothing
  } cases[] = {
      {configuration("01-01-27", "C:\\PCB\\MAIN\\CALLER", "3"), ""},
      {configuration("01-01-27", "CALLER", "12"), ""},
      {configuration("January 1", "LOGS/CALLER", "2"), ""},
      {configuration("", "CALLER", "1"), "the start date is empty"},
      {configuration("January 1st", "2027", "C:\\PCB\\CALLER"), "the start date 'January 1st' looks cut short"},
      {configuration("Jan 1", "2027", "CALLER"), "the start date 'Jan 1' looks cut short"},
      {configuration("Monday", "01-01-27", "CALLER"), "the start date 'Monday' looks cut short"},
      // A whole date before a path cut by a comma: the path is at fault.
      {configuration("11-01-26", "PCB Boards", "Inc\\CALLER"), "the caller-log base path 'PCB Boards' is cut short"},
      {configuration("01-01-27", "CALLER", "four"), ""},
  };
  for (const auto& c : cases) {
    RecordedDiagnostics diagnostics;
    tellStartDateMistakes(c.config, diagnostics);
    if (std::string(c.told).empty()) {
      EXPECT_TRUE(diagnostics.events.empty()) << c.config.startDate << " / " << c.config.basePath;
      continue;
    }
    ASSERT_EQ(diagnostics.events.size(), 1u) << c.told;
    EXPECT_EQ(diagnostics.events[0].happened.rfind(c.told, 0), 0u) << diagnostics.events[0].happened;
  }
}

// A run with a visit somewhere tells nothing of the logs without one.
TEST(VisitlessLogsTest, OnlyARunWithoutAnyVisitIsTold) {
  RecordedDiagnostics diagnostics;
  VisitlessLogs some;
  some.logScanned("CALLER1", 1, 10, 0);
  some.logScanned("CALLER2", 2, 10, 1);
  some.tell(diagnostics);
  EXPECT_TRUE(diagnostics.events.empty());
  VisitlessLogs none;
  none.logScanned("CALLER1", 1, 0, 0);  // an empty log is no sign
  none.tell(diagnostics);
  EXPECT_TRUE(diagnostics.events.empty());
  none.logScanned("CALLER2", 2, 4, 0);
  none.tell(diagnostics);
  ASSERT_EQ(diagnostics.events.size(), 2u);  // the problem, and the detail of CALLER2
  EXPECT_EQ(diagnostics.events[0].where, "CALLER2");
  EXPECT_EQ(diagnostics.events[0].kind, Diagnostic::Kind::kProblem);
  EXPECT_EQ(diagnostics.events[1].kind, Diagnostic::Kind::kDetail);
}

}  // namespace
}  // namespace venkalo
