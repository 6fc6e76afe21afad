#include "stats/statistics_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include "testing/child_process.h"
#endif
#include "testing/recorded_diagnostics.h"
#include "testing/table_expectations.h"
#include "textio/number_text.h"
#include "textio/run_error.h"
#include "testing/scratch_directory.h"

namespace venkalo {

namespace {

using test::expectTable;
using test::tableOf;

namespace fs = std::filesystem;

const char kDat[] = "VENKALO.DAT";
const char kBak[] = "VENKALO.BAK";

// Binary mode keeps CR, LF and 0x1A bytes as given, which the cases depend on. An existing file is
// truncated, and a symbolic link is written through to its target.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Gives nullopt when the file cannot be opened, so a comparison tells a missing file from an empty
// one: the random test expects nullopt where no backup should exist.
std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A record line as the save writes it. The names of these tests need quotes
// only for a comma or a blank at either end.
std::string line(const DoorRecord& r) {
  bool quoted = r.name.find(',') != std::string::npos ||
                (!r.name.empty() && (r.name.front() == ' ' || r.name.back() == ' '));
  std::string name = quoted ? "\"" + r.name + "\"" : r.name;
  // numberItemText supplies the blanks around a number: 12 becomes " 12 " and -7 becomes "-7 ",
  // the minus taking the place of the leading blank.
  return name + "," + numberItemText(r.timesUsed) + "," +
         numberItemText(r.minutesUsed) + "," + r.lastDate + "," + r.firstDate +
         "\r\n";
}

std::string lines(const std::vector<DoorRecord>& records) {
  std::string text;
  for (const DoorRecord& r : records) text += line(r);
  return text;
}


// The minutes are the negated count, so two swapped number fields would show: with prefix "D",
// door 3 is {"D3", 3, -3, ...}. The numbered names likewise reveal a record in the wrong slot.
std::vector<DoorRecord> numberedDoors(int count, const std::string& prefix) {
  std::vector<DoorRecord> doors;
  for (int i = 1; i <= count; ++i) {
    std::string name = prefix;
    name += std::to_string(i);
    doors.push_back({name, static_cast<int16_t>(i), static_cast<int16_t>(-i),
                     "02-01-92", "01-01-92"});
  }
  return doors;
}


// Each test runs in a fresh directory of its own: the program opens the
// statistics file by its bare name.
class StatisticsFileTest : public testing::Test {
 protected:
  // Loads VENKALO.DAT into `table`; returns the number of the RunError that
  // ended the load.
  int16_t load(DoorTable& table, StatisticsLoad& result) {
    // loadStatistics does not return, so there is no return statement after the try block; an
    // exception other than RunError passes through to the test.
    try {
      loadStatistics(channels_, table, result, diagnostics_);
    } catch (const RunError& error) {
      // Closed here, also after a failed open, so that a second load or a save in the same test
      // starts without the channel of this load.
      channels_.closeChannel(1);
      return error.number();
    }
  }

  // Lists names of this directory only, without descending: links and subdirectories count as
  // entries, their contents do not. Comparing the whole set also catches temporary files a save
  // left behind. A set is used because the iteration order of a directory is unspecified.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::optional<std::string> roundTrip(const std::vector<DoorRecord>& doors);

  // Declared before the channel table, so it is destroyed after it: the channels go while the
  // directory still exists.
  test::ScratchDirectory scratch_;
  ChannelTable channels_;
  RecordedDiagnostics diagnostics_;
};

// One input file and what its load must give: the records in slots 1 onwards, the number of the
// error that ends the load, and whether the old file has to be kept.
struct LoadCase {
  const char* what;
  std::optional<std::string> file;  // nullopt: no file
  std::vector<DoorRecord> records;
  int16_t error;
  bool keepOld;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoadCase. It shows the description in place of the struct's contents.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }

// The fields of these records all differ, so an item that lands in the wrong field or record is
// noticed.
const DoorRecord kA{"A", 1, 2, "d", "e"};
const DoorRecord kB{"B", 3, 4, "f", "g"};
const DoorRecord kC{"C", 5, 6, "h", "i"};

// A record in its line has five items, a comma after each of the first four
// and a line end or the end of the file after the fifth; a file whose
// records are all in their lines loads without keeping the old file.
// The last byte of the first block a channel reads: byte 65,535.
constexpr std::size_t kBlockEnd = ChannelTable::kBlockSize - 1;

// The record kA, its times used padded with blanks to end just before byte
// `end`.
std::string recordEndingAt(std::size_t end) {
  const std::string rest = "1 , 2 ,d,e\r\n";
  return "A," + std::string(end - 2 - rest.size(), ' ') + rest;
}

const LoadCase kLoadCases[] = {
    {"one record", "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n",
     {{"GAMES", 12, 345, "09-16-92", "01-05-92"}}, kInputPastEnd, false},
    {"no file", std::nullopt, {}, kFileNotFound, false},
    {"empty file", "", {}, kInputPastEnd, false},
    {"no line end after the last record", "A, 1 , 2 ,d,e\r\nB, 3 , 4 ,f,g", {kA, kB},
     kInputPastEnd, false},
    {"blanks around a name go, inner blanks stay",
     "   MY DOOR  , 1 , 2 ,  01-01-92 ,01-02-92  \r\n",
     {{"MY DOOR", 1, 2, "01-01-92", "01-02-92"}}, kInputPastEnd, false},
    {"negative numbers", "N,-7 ,-32768 ,d,e\r\n", {{"N", -7, -32768, "d", "e"}},
     kInputPastEnd, false},
    {"LF line ends", "A, 1 , 2 ,d,e\nB, 3 , 4 ,f,g\n", {kA, kB}, kInputPastEnd, false},
    {"a CR in the first block: LFs are no line ends", "A, 1 , 2 ,d,e\nB, 3 , 4 ,f,g\r\n",
     {{"A", 1, 2, "d", "eB"}}, kInputPastEnd, true},
    {"CR line ends alone", "A, 1 , 2 ,d,e\rB, 3 , 4 ,f,g\r", {kA, kB}, kInputPastEnd, false},
    {"a missing comma after the name",
     "A 1 , 2 ,d,e\r\nB, 3 , 4 ,f,g\r\n", {{"A 1", 2, 0, "e", "B"}}, kInputPastEnd, true},
    {"a missing comma between the numbers", "A, 1  2 ,d,e\r\nB, 3 , 4 ,f,g\r\n", {kA, kB},
     kInputPastEnd, true},
    {"a comma in a name shifts every later record",
     "A,B, 1 , 2 ,01-01-92,01-02-92\r\nC, 3 , 4 ,x,y\r\n",
     {{"A", 0, 1, "2", "01-01-92"}, {"01-02-92", 0, 3, "4", "x"}}, kInputPastEnd, true},
    {"a blank line inside", "A, 1 , 2 ,d,e\r\n\r\nB, 3 , 4 ,f,g\r\n",
     {kA, {"", 0, 3, "4", "f"}}, kInputPastEnd, true},
    {"a sixth item", "A, 1 , 2 ,d,e,X\r\nB, 3 , 4 ,f,g\r\n", {kA, {"X", 0, 3, "4", "f"}},
     kInputPastEnd, true},
    {"a line of four items shifts the next record",
     "A, 1 , 2 ,d\r\nB, 3 , 4 ,e,f\r\nC, 5 , 6 ,g,h\r\n",
     {{"A", 1, 2, "d", "B"}, {"3", 4, 0, "f", "C"}}, kInputPastEnd, true},
    {"a quoted name keeps its comma", "\"X,Y \" , 1 , 2 ,d,e\r\n",
     {{"X,Y ", 1, 2, "d", "e"}}, kInputPastEnd, false},
    {"a quoted name and more text", "\"A\"B, 1 , 2 ,d,e\r\n", {{"A", 0, 1, "2", "d"}},
     kInputPastEnd, true},
    {"a quoted last item and a lone LF", "A, 1 , 2 ,d,\"e\"\n\r\n", {kA}, kInputPastEnd, true},
    {"a last record cut short with a name is kept", "A, 1 , 2 ,d,e\r\nB, 3 , 4 \r\n", {kA},
     kInputPastEnd, true},
    {"trailing empty and blank lines are no record", "A, 1 , 2 ,d,e\r\n\r\n   \r\n\r\n", {kA},
     kInputPastEnd, false},
    {"a trailing line of a comma or empty quotes", "A, 1 , 2 ,d,e\r\n,\r\n\"\"\r\n", {kA},
     kInputPastEnd, false},
    {"a final 0x1A", "A, 1 , 2 ,d,e\r\n\x1A", {kA}, kInputPastEnd, false},
    {"a 0x1A inside hides the rest, which is kept",
     "A, 1 , 2 ,d,e\r\n\x1A" "B, 3 , 4 ,f,g\r\n", {kA}, kInputPastEnd, true},
    {"a line end after the final 0x1A", "A, 1 , 2 ,d,e\r\n\x1A\r\n", {kA}, kInputPastEnd, true},
    // The 0x1A is the last byte of the first block: what follows it is
    // looked at with a read of its own.
    {"a final 0x1A at the end of a block", recordEndingAt(kBlockEnd) + "\x1A", {kA},
     kInputPastEnd, false},
    {"bytes after a 0x1A at the end of a block", recordEndingAt(kBlockEnd) + "\x1A" "B, 3 , 4 ,f,g\r\n",
     {kA}, kInputPastEnd, true},
    {"a number out of range drops its record only",
     "A, 1 , 2 ,d,e\r\nB, 40000 , 1 ,d,e\r\nC, 5 , 6 ,h,i\r\n", {kA, kC}, kInputPastEnd, true},
    {"a misplaced type mark drops its record", "A, 1 , 2 ,d,e\r\nB, 1 , 2.5% ,d,e\r\n", {kA},
     kInputPastEnd, true},
    {"both numbers unreadable, LF line ends", "A, 1 , 2 ,d,e\nB, 3.5% ,1e400,f,g\nC, 5 , 6 ,h,i",
     {kA, kC}, kInputPastEnd, true},
    {"an unreadable number, then the end of the file", "A, 1 , 2 ,d,e\r\nB, 40000 , 4", {kA},
     kInputPastEnd, true},
    {"an unreadable number in a record without a name cut short", "A, 1 , 2 ,d,e\r\n, 1 ,40000",
     {kA}, kInputPastEnd, true},
    {"numbers at the edges of the range load", "B, 3% ,-32768.5,f,g\r\nC,32767.4,&HFFFF,h,i",
     {{"B", 3, -32768, "f", "g"}, {"C", 32767, -1, "h", "i"}}, kInputPastEnd, true},
    {"a sign, blanks and tabs around digits are a count", "A,\t+1\t, -2 ,d,e\r\n",
     {{"A", 1, -2, "d", "e"}}, kInputPastEnd, false},
    {"a letter O in a count", "BRE, 8 , 2O5 ,d,e\r\n", {{"BRE", 8, 2, "d", "e"}},
     kInputPastEnd, true},
    {"a letter before a count", "A, x225 , 2 ,d,e\r\n", {{"A", 0, 2, "d", "e"}},
     kInputPastEnd, true},
    {"an exponent in a count", "A, 2E2 , 2 ,d,e\r\n", {{"A", 200, 2, "d", "e"}},
     kInputPastEnd, true},
    {"a decimal point in a count", "A, 1 , 12.7 ,d,e\r\n", {{"A", 1, 13, "d", "e"}},
     kInputPastEnd, true},
    {"an empty count", "A,, 2 ,d,e\r\n", {{"A", 0, 2, "d", "e"}}, kInputPastEnd, true},
    {"names a display file acts on are made safe, and the file kept",
     "@X8F@X07, 1 , 2 ,d,e\r\n\"\tT\r\n\x1b[2J\", 3 , 4 ,f,g\r\nA, 1 , 2 ,d,e\r\n",
     {{"?X8F?X07", 1, 2, "d", "e"}, {"?T???[2J", 3, 4, "f", "g"}, kA}, kInputPastEnd, true},
    {"a name longer than the longest text is cut, and the file kept",
     std::string(kLongestText + 9, 'N') + ", 1 , 2 ,d,e\r\nA, 1 , 2 ,d,e\r\n",
     {{std::string(kLongestText, 'N'), 1, 2, "d", "e"}, kA}, kInputPastEnd, true},
    {"a name of the longest length loads as it is", std::string(kLongestText, 'N') + ", 1 , 2 ,d,e\r\n",
     {{std::string(kLongestText, 'N'), 1, 2, "d", "e"}}, kInputPastEnd, false},
    {"a question mark stands as it is", "?X8F, 1 , 2 ,d,e\r\n", {{"?X8F", 1, 2, "d", "e"}},
     kInputPastEnd, false},
};

class LoadTest : public StatisticsFileTest,
                 public testing::WithParamInterface<LoadCase> {};

// Items are taken five at a time whatever the lines say. In "A,B, 1 , 2 ,01-01-92,01-02-92" the
// name is A, B reads as 0 times used, 1 becomes the minutes, "2" the last date and 01-01-92 the
// first date; 01-02-92 is left over and becomes the name of the next record. The expected tables
// hold such shifted records on purpose, with keepOld true.
TEST_P(LoadTest, FillsTheTableAndEndsByTheFailure) {
  const LoadCase& c = GetParam();
  SCOPED_TRACE(c.what);
  // Without content no file is created, which must end in kFileNotFound; an empty string creates
  // an empty file, which must end in kInputPastEnd instead.
  if (c.file) writeFile(kDat, *c.file);
  DoorTable table;
  StatisticsLoad result;
  EXPECT_EQ(load(table, result), c.error);
  expectTable(table, c.records);
  EXPECT_EQ(result.keepOld, c.keepOld);
}

// The tests are named by index because GoogleTest accepts only letters, digits and underscores in
// these names, and the descriptions contain blanks and commas.
INSTANTIATE_TEST_SUITE_P(Cases, LoadTest, testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::to_string(info.index); });

// Each reason to keep the file is told as a problem, with the record it
// concerns; a clean file tells none.
TEST_F(StatisticsFileTest, EachReasonToKeepTheFileIsTold) {
  const std::tuple<const char*, std::string, std::string, std::string> cases[] = {
      {"clean", "A, 1 , 2 ,d,e\r\n\r\n", "", ""},
      {"off its line", "A, 1 , 2 ,d,e,X\r\nB, 3 , 4 ,f,g\r\n", ", record 1",
       "the record holds 6 items on its line (line 1), where a record has 5"},
      {"unreadable", "A, 1 , 2 ,d,e\r\nB, 40000 , 4 ,f,g\r\n", ", record 2",
       "the times used (Overflow) cannot be read"},
      {"cut short", "A, 1 , 2 ,d,e\r\nB, 3", ", record 2",
       "the end of the file cuts the record short after its times used"},
      {"behind the 0x1A", "A, 1 , 2 ,d,e\r\n\x1A\r\n", "", "bytes follow the 0x1A"},
      {"a count typo", "A, 1 , 2 ,d,e\r\nBRE, 8 , 2O5 ,f,g\r\n", ", record 2",
       "the minutes used '2O5' is not written as a count: it is read as 2"},
      {"a tab inside a count", "A, -\t5 , 2 ,d,e\r\n", ", record 1",
       "the times used '-\t5' is not written as a count: it is read as -5"},
      {"an item cut", "A, 1 , 2 ,d,e\r\nB, 3 , 4 ,f," + std::string(kLongestText + 1, 'g') + "\r\n",
       ", record 2", "an item is longer than 32767 bytes"},
      {"a name made safe", "A, 1 , 2 ,d,e\r\n@HANGUP@, 3 , 4 ,f,g\r\n", ", record 2",
       "door name '@HANGUP@' holds bytes that a display file acts on"},
  };
  for (const auto& [what, file, record, told] : cases) {
    SCOPED_TRACE(what);
    diagnostics_.events.clear();
    writeFile(kDat, file);
    DoorTable table;
    StatisticsLoad result;
    load(table, result);
    std::vector<Diagnostic> problems;
    for (const Diagnostic& event : diagnostics_.events) {
      if (event.kind == Diagnostic::Kind::kProblem) problems.push_back(event);
    }
    if (told.empty()) {
      EXPECT_TRUE(problems.empty());
      continue;
    }
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].where, kDat + record);
    EXPECT_EQ(problems[0].happened.substr(0, told.size()), told);
    EXPECT_NE(problems[0].done.find("VENKALO.BAK"), std::string::npos);
  }
}

TEST_F(StatisticsFileTest, UnixLineEndsAreADetail) {
  writeFile(kDat, "A, 1 , 2 ,d,e\n");
  DoorTable table;
  StatisticsLoad result;
  load(table, result);
  // Exactly one event, and of the kind for details: LF line ends are reported but give no reason
  // for a backup.
  ASSERT_EQ(diagnostics_.events.size(), 1u);
  EXPECT_EQ(diagnostics_.events[0].kind, Diagnostic::Kind::kDetail);
  EXPECT_EQ(diagnostics_.events[0].happened, "LF line ends");
  EXPECT_TRUE(result.unixLines);
}

struct SurplusCase {
  const char* what;
  std::string tail;  // after 80 complete records
  bool keepOld;
};

// The table has 80 slots, so the tail can change only keepOld and not the loaded doors. Any start
// of an 81st record with a name counts as content that would be lost, whole or cut short, while an
// empty line does not.
TEST_F(StatisticsFileTest, RecordsAfterTheEightiethAreNotLoaded) {
  const SurplusCase cases[] = {
      {"a complete 81st record", "X81, 1 , 1 ,d,e\r\n", true},
      {"a complete 81st record without a line end", "X81, 1 , 1 ,d,e", true},
      {"a cut-short 81st record", "X81, 1 , 1 ,d", true},
      {"a trailing empty line", "\r\n", false},
  };
  std::vector<DoorRecord> doors = numberedDoors(80, "D");
  for (const SurplusCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(kDat, lines(doors) + c.tail);
    DoorTable table;
    StatisticsLoad result;
    EXPECT_EQ(load(table, result), kInputPastEnd);
    expectTable(table, doors);
    EXPECT_EQ(result.keepOld, c.keepOld);
  }
}

TEST_F(StatisticsFileTest, AFileThatCannotBeOpenedIsKept) {
  // A directory under the file's name makes the open fail for a reason other than absence. Unlike
  // the missing file, which leaves keepOld false, this must set it.
  fs::create_directory(kDat);
  DoorTable table;
  StatisticsLoad result;
  EXPECT_EQ(load(table, result), kPathFileAccessError);
  EXPECT_EQ(table.doorCount, 0);
  EXPECT_TRUE(result.keepOld);
}

struct SaveCase {
  const char* what;
  std::vector<DoorRecord> records;
  std::string file;
};

TEST_F(StatisticsFileTest, WritesOneLinePerDoorInTheItemForm) {
  const SaveCase cases[] = {
      {"the example line",
       {{"GAMES", 12, 345, "09-16-92", "01-05-92"}},
       "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n"},
      {"zero, negative and extreme numbers, empty texts",
       {{"Z", 0, -7, "", ""}, {"", -32768, 32767, "x", "y"}},
       "Z, 0 ,-7 ,,\r\n,-32768 , 32767 ,x,y\r\n"},
      {"no doors", {}, ""},
      {"names the item rules would not read back as they are go between quotes",
       {{"A,B", 1, 2, "d", "e"}, {" LEAD", 1, 2, "d", "e"}, {"TRAIL ", 1, 2, "d", "e"},
        {"\tTAB", 1, 2, "d", "e"}, {"CR\r\nLF", 1, 2, "d", "e"}, {"  ", 1, 2, "d", "e"}},
       "\"A,B\", 1 , 2 ,d,e\r\n\" LEAD\", 1 , 2 ,d,e\r\n\"TRAIL \", 1 , 2 ,d,e\r\n"
       "\"\tTAB\", 1 , 2 ,d,e\r\n\"CR\r\nLF\", 1 , 2 ,d,e\r\n\"  \", 1 , 2 ,d,e\r\n"},
      {"inner blanks, a tab behind and double quotes stay as they are",
       {{"NA ME", 1, 2, "d", "e"}, {"TAB\t", 1, 2, "d", "e"}, {"SAY \"HI\"", 1, 2, "d", "e"},
        {"A\"B,C", 1, 2, "d", "e"}},
       "NA ME, 1 , 2 ,d,e\r\nTAB\t, 1 , 2 ,d,e\r\nSAY \"HI\", 1 , 2 ,d,e\r\n"
       "A\"B,C, 1 , 2 ,d,e\r\n"},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The old record must be gone afterwards. That matters most for the case without doors, where
    // the expected result is an empty file and not an untouched one.
    writeFile(kDat, "OLD, 1 , 1 ,d,e\r\n");
    // A default StatisticsLoad has keepOld false, so no backup may appear and VENKALO.DAT must be
    // the only entry left.
    saveStatistics(channels_, tableOf(c.records), StatisticsLoad{});
    EXPECT_EQ(readFile(kDat), c.file);
    EXPECT_EQ(entries(), std::set<std::string>{kDat});
  }
}

TEST_F(StatisticsFileTest, SavesOnlySlotsUpToTheDoorCount) {
  DoorTable table = tableOf({{"A", 1, 2, "d", "e"}});
  // Slots count from 1, so this fills the slot just behind the single door while doorCount stays
  // 1. A save that went by filled slots would write it.
  table.slots[2] = {"STRAY", 1, 1, "d", "e"};
  saveStatistics(channels_, table, StatisticsLoad{});
  EXPECT_EQ(readFile(kDat), "A, 1 , 2 ,d,e\r\n");
}

// Saves `doors`, loads the file back into the same records without keeping
// it, and saves them again byte for byte. Gives the first file.
std::optional<std::string> StatisticsFileTest::roundTrip(const std::vector<DoorRecord>& doors) {
  saveStatistics(channels_, tableOf(doors), StatisticsLoad{});
  std::optional<std::string> saved = readFile(kDat);
  DoorTable loaded;
  StatisticsLoad result;
  EXPECT_EQ(load(loaded, result), kInputPastEnd);
  expectTable(loaded, doors);
  EXPECT_FALSE(result.keepOld);
  // The load's own result is passed on, as in a real run; with keepOld false the second save must
  // reproduce the first file exactly.
  saveStatistics(channels_, loaded, result);
  EXPECT_EQ(readFile(kDat), saved);
  return saved;
}

TEST_F(StatisticsFileTest, ASavedTableLoadsBackAndSavesByteForByte) {
  // 78 numbered doors and the two below make 80, which fills the table to its last slot. The added
  // ones bring in an empty name, both ends of the 16-bit range and empty dates at either place.
  std::vector<DoorRecord> doors = numberedDoors(78, "DOOR ");
  doors.push_back({"", -32768, 32767, "12-31-99", ""});
  doors.push_back({"lower", 0, 0, "", "01-01-00"});
  EXPECT_EQ(roundTrip(doors), lines(doors));
}

// Every name that can be quoted loads back as itself.
TEST_F(StatisticsFileTest, OddNamesLoadBackAsThemselves) {
  std::vector<DoorRecord> doors;
  for (const char* name : {"A,B", " LEAD", "  TWO", "TRAIL ", ",", " ", "SAY \"HI\"", "\x8E" "H"}) {
    doors.push_back({name, 1, 2, "02-01-92", "01-01-92"});
  }
  roundTrip(doors);
}

// A name beginning with the bytes of a byte-order mark goes between quotes:
// as the first record it would otherwise lose them to the loader, which
// drops a mark at the file's start.
TEST_F(StatisticsFileTest, ANameBeginningWithAByteOrderMarkLoadsBack) {
  EXPECT_EQ(roundTrip({{"\xEF\xBB\xBF" "LORD", 1, 2, "02-01-92", "01-01-92"}}),
            "\"\xEF\xBB\xBF" "LORD\", 1 , 2 ,02-01-92,01-01-92\r\n");
}

// A file that did not load cleanly survives as VENKALO.BAK, replacing an
// older one; the new file holds what was loaded.
TEST_F(StatisticsFileTest, AFileThatDidNotLoadCleanlyIsKeptAsBackup) {
  std::vector<DoorRecord> doors = numberedDoors(80, "D");
  // One file to keep because of an unreadable number (40000 exceeds the 16-bit limit of 32767),
  // one because of a record beyond the 80 slots.
  const std::string files[] = {
      "A, 1 , 2 ,d,e\r\nB, 40000 , 1 ,d,e\r\n",
      lines(doors) + "X81, 1 , 1 ,d,e\r\n",
  };
  for (const std::string& file : files) {
    writeFile(kDat, file);
    writeFile(kBak, "older backup");
    DoorTable table;
    StatisticsLoad result;
    load(table, result);
    ASSERT_TRUE(result.keepOld);
    saveStatistics(channels_, table, result);
    EXPECT_EQ(readFile(kBak), file);
    // The size tells the two files apart: the first has 34 bytes, the second more than 80 full
    // lines. In both the unloaded record is missing from the new file and survives only in the
    // backup.
    EXPECT_EQ(readFile(kDat), file.size() > 100 ? lines(doors) : "A, 1 , 2 ,d,e\r\n");
  }
}

// The backup is a new regular file in this directory: a VENKALO.DAT that is
// a link stays one (its target gets the new records), a VENKALO.BAK that is
// a link is replaced, not written through; both keep the old file's bits.
TEST_F(StatisticsFileTest, TheBackupIsACopyAndLinksStayLinks) {
#ifdef _WIN32
  GTEST_SKIP() << "needs symbolic links and permission bits";
#else
  const std::string file = "A, 1 , 2 ,d,e\r\nB, 40000 , 1 ,d,e\r\n";
  fs::create_directory("data");
  writeFile("data/real.dat", file);
  // Owner read and write only, so that a new file made with ordinary default permissions would
  // differ in the check below.
  fs::permissions("data/real.dat", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("data/real.dat", kDat);
  writeFile("elsewhere", "not to be touched");
  fs::create_symlink("elsewhere", kBak);
  DoorTable table;
  StatisticsLoad result;
  load(table, result);
  ASSERT_TRUE(result.keepOld);
  saveStatistics(channels_, table, result);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(kDat)));
  EXPECT_EQ(readFile("data/real.dat"), "A, 1 , 2 ,d,e\r\n");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(kBak)));
  EXPECT_EQ(readFile(kBak), file);
  // Had the backup been written through the old link, this file would now hold the statistics.
  EXPECT_EQ(readFile("elsewhere"), "not to be touched");
  for (const char* name : {"data/real.dat", kBak}) {
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
  EXPECT_EQ(entries(), (std::set<std::string>{kDat, kBak, "data", "elsewhere"}));
#endif  // _WIN32
}

// A run as root leaves both files to the board's own user, who must still
// read and write them.
TEST_F(StatisticsFileTest, TheNewFilesKeepTheOldOwner) {
#ifdef _WIN32
  GTEST_SKIP() << "needs owners and root";
#else
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  const std::string file = "A, 1 , 2 ,d,e\r\nB, 40000 , 1 ,d,e\r\n";
  writeFile(kDat, file);
  // The file must belong to another user than the one running the test, or new files would get the
  // right owner without any effort of the save. The unreadable record B makes the save create a
  // backup too, so both files can be checked.
  ASSERT_EQ(chown(kDat, 65534, 65534), 0);
  DoorTable table;
  StatisticsLoad result;
  load(table, result);
  saveStatistics(channels_, table, result);
  for (const char* name : {kDat, kBak}) {
    struct stat info {};
    ASSERT_EQ(stat(name, &info), 0) << name;
    EXPECT_EQ(info.st_uid, 65534u) << name;
    EXPECT_EQ(info.st_gid, 65534u) << name;
  }
#endif  // _WIN32
}

// New files that a run which died left beside the two files go at the next
// save; a name of another pattern stays.
TEST_F(StatisticsFileTest, TheSaveClearsWhatADeadRunLeft) {
  writeFile(kDat, "A, 1 , 2 ,d,e\r\n");
  // Both names follow the pattern of file name, number, hyphen, number and ".new". The second must
  // go even though this clean load makes no backup. The name below has an x where a number belongs
  // and therefore stays.
  for (const char* name : {"VENKALO.DAT.4242-0.new", "VENKALO.BAK.7-13.new"}) {
    writeFile(name, "half");
  }
  writeFile("VENKALO.DAT.x-0.new", "not ours");
  DoorTable table;
  StatisticsLoad result;
  load(table, result);
  saveStatistics(channels_, table, result);
  EXPECT_EQ(entries(), (std::set<std::string>{kDat, "VENKALO.DAT.x-0.new"}));
}

TEST_F(StatisticsFileTest, ACleanLoadLeavesNoBackup) {
  // The blank lines at the end are no records: they disappear in the save and do not count as
  // content worth a backup.
  writeFile(kDat, "A, 1 , 2 ,d,e\r\n  \r\n\r\n");
  DoorTable table;
  StatisticsLoad result;
  load(table, result);
  saveStatistics(channels_, table, result);
  EXPECT_EQ(readFile(kDat), "A, 1 , 2 ,d,e\r\n");
  EXPECT_EQ(entries(), std::set<std::string>{kDat});
}

TEST_F(StatisticsFileTest, WhenTheBackupCannotBeMadeNothingIsSaved) {
  const std::string file = "A, 1 , 2 ,d,e\r\nB, 40000 , 1 ,d,e\r\n";
  writeFile(kDat, file);
  fs::create_directories(fs::path(kBak) / "inside");  // rename cannot replace it
  DoorTable table;
  StatisticsLoad result;
  load(table, result);
  ASSERT_TRUE(result.keepOld);
  EXPECT_THROW(saveStatistics(channels_, table, result), RunError);
  // Closes whatever the failed save may have left open before the files are examined.
  channels_.closeAllChannels();
  // The backup comes before the replacement, so its failure must leave the statistics unchanged,
  // with no temporary file of either name.
  EXPECT_EQ(readFile(kDat), file);
  EXPECT_EQ(entries(), (std::set<std::string>{kDat, kBak}));
}

#ifndef _WIN32
// Runs the save in a child whose file size limit the new file exceeds; the
// child also closes every channel afterwards, as the end of a run does.
int saveWithSizeLimit(const DoorTable& table, rlim_t limit) {
  // Exit statuses: 1 means the save raised nothing, 2 that it raised RunError, 3 that the limit
  // could not be set. The parent gives -1 if the child did not exit normally.
  pid_t child = fork();
  if (child == 0) {
    rlimit rl{limit, limit};
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // fail with an error that the save has to handle.
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
    ChannelTable channels;
    int status = 1;
    try {
      saveStatistics(channels, table, StatisticsLoad{});
    } catch (const RunError&) {
      status = 2;
    }
    // A second error while closing is swallowed, so the status still tells how the save itself
    // ended.
    try {
      channels.closeAllChannels();
    } catch (const RunError&) {
    }
    // _exit runs no destructors, so the child does not take down the fixture's scratch directory
    // that it shares with the parent.
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif  // _WIN32

TEST_F(StatisticsFileTest, AFailedWriteLeavesTheOldFileIntact) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and setrlimit";
#else
  const std::string old = "OLD, 1 , 2 ,01-01-92,01-02-92\r\n";
  writeFile(kDat, old);
  // Each line is over 3000 bytes, so the limit of 4096 is passed within the second record: part of
  // the new file can be written, but not all of it.
  std::vector<DoorRecord> doors = numberedDoors(80, std::string(3000, 'N'));
  EXPECT_EQ(saveWithSizeLimit(tableOf(doors), 4096), 2);
  EXPECT_EQ(readFile(kDat), old);
  EXPECT_EQ(entries(), std::set<std::string>{kDat});
#endif  // _WIN32
}

TEST_F(StatisticsFileTest, AStatisticsFileLinkedToADeviceIsNotReplaced) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links and /dev/full are POSIX";
#else
  // Every write to /dev/full fails for lack of space. The link must still point there afterwards,
  // neither replaced by a regular file nor removed.
  fs::create_symlink("/dev/full", kDat);
  EXPECT_THROW(saveStatistics(channels_, tableOf(numberedDoors(3, "D")),
                              StatisticsLoad{}),
               RunError);
  channels_.closeAllChannels();
  EXPECT_TRUE(fs::is_symlink(kDat));
  EXPECT_EQ(fs::read_symlink(kDat), "/dev/full");
  EXPECT_EQ(entries(), std::set<std::string>{kDat});
#endif  // _WIN32
}

// Root may write into a read-only directory: the save runs in a child that
// has given up root. The old file may be written by anyone, so only the
// directory refuses.
TEST_F(StatisticsFileTest, AReadOnlyDirectoryLeavesTheOldFileIntact) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork, setuid and permission bits";
#else
  const std::string old = "OLD, 1 , 2 ,01-01-92,01-02-92\r\n";
  writeFile(kDat, old);
  ASSERT_EQ(chmod(kDat, 0666), 0);
  ASSERT_EQ(chmod(scratch_.path().c_str(), 0555), 0);
  int status = test::inChild([&] {
    // Status 2 keeps a child that cannot read the file apart from a refused save, which gives 1; a
    // save that went through gives 0.
    if (readFile(kDat) != old) return 2;  // the child must see the old file
    ChannelTable channels;
    int refused = 0;
    try {
      saveStatistics(channels, tableOf(numberedDoors(3, "D")), StatisticsLoad{});
    } catch (const RunError&) {
      refused = 1;
    }
    try {
      channels.closeAllChannels();
    } catch (const RunError&) {
    }
    return refused;
  }, true);
  // Restored before any skip or check can leave the test, since entries cannot be removed from a
  // read-only directory and the scratch directory must be cleaned up.
  fs::permissions(scratch_.path(), fs::perms::owner_all);
  if (status == test::kStillPrivileged) GTEST_SKIP() << "root cannot switch to user 65534 here";
  EXPECT_EQ(status, 1) << "the save was not refused";
  EXPECT_EQ(readFile(kDat), old);
  EXPECT_EQ(entries(), std::set<std::string>{kDat});
#endif  // _WIN32
}

// Random statistics files whose records are known: odd spacing, quoted
// names, number forms, lines split anywhere, and one ending each.
class RandomStatistics {
 public:
  explicit RandomStatistics(unsigned seed) : random_(seed) {}

  struct File {
    std::string bytes;
    std::vector<DoorRecord> records;  // what the load keeps
    int16_t error = kInputPastEnd;
    bool keepOld = false;
  };

  File next() {
    File file;
    // Draws 0 to 84 records, so empty files and files beyond the 80 slots both occur. Surplus
    // records are written to the bytes but left out of the expected ones.
    int count = below(85);
    offLine_ = false;
    for (int i = 0; i < count; ++i) {
      DoorRecord record = addRecord(file.bytes, i + 1 == count && chance(4));
      if (i < DoorTable::kSlots) file.records.push_back(record);
    }
    // Set before addEnding, which may turn the flag on but does not turn it off.
    file.keepOld = count > DoorTable::kSlots || offLine_;
    addEnding(file);
    return file;
  }

 private:
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int n) { return below(n) == 0; }
  std::string blanks() { return std::string(below(3), ' '); }
  // Between two items of a record: mostly a comma, sometimes a line end,
  // which puts the record off its line.
  std::string separator() {
    // One separator in five is a line end. With four per record, about 41 in 100 records stay on
    // their line (0.8 to the fourth power), so files without a reason to keep them are mainly the
    // short ones.
    if (!chance(5)) return ",";
    offLine_ = true;
    return "\r\n";
  }

  std::string text(const std::string& alphabet, int length) {
    std::string t;
    for (int i = 0; i < length; ++i) t += alphabet[below(static_cast<int>(alphabet.size()))];
    return t;
  }

  // A plain name: no blank at either end; a quoted one may hold anything
  // but a quote.
  std::string name(std::string& bytes) {
    if (chance(4)) {
      std::string quoted = text("AB ,:-1", below(8));
      bytes += blanks() + "\"" + quoted + "\"" + blanks();
      return quoted;
    }
    // The first characters come from an alphabet without blanks and the final Z closes the name,
    // so blanks occur only inside. The blanks added around it are not part of the expected name,
    // because the load strips them; those inside quotes above are.
    std::string plain = text("ABCXYZ019_!", below(3));
    if (!plain.empty()) plain += text("AB C-1 ", below(6)) + "Z";
    bytes += blanks() + plain + blanks();
    return plain;
  }

  int16_t number(std::string& bytes) {
    // Covers the whole 16-bit range, -32768 to 32767. The text may carry a plus sign and up to two
    // leading zeros: -7 can appear as "-007" and must still load as -7.
    int value = below(65536) - 32768;
    std::string sign = value < 0 ? "-" : (chance(3) ? "+" : "");
    std::string digits = std::string(below(3), '0') + std::to_string(std::abs(value));
    bytes += blanks() + sign + digits + blanks();
    return static_cast<int16_t>(value);
  }

  // One date in six is empty; the others are eight characters without blank, comma or quote, so
  // the save writes them just as they were read.
  std::string date(std::string& bytes) {
    std::string d = chance(6) ? "" : text("0123456789-", 8);
    bytes += blanks() + d + blanks();
    return d;
  }

  DoorRecord addRecord(std::string& bytes, bool noLineEnd) {
    DoorRecord r;
    r.name = name(bytes);
    bytes += separator();
    r.timesUsed = number(bytes);
    bytes += separator();
    r.minutesUsed = number(bytes);
    bytes += separator();
    r.lastDate = date(bytes);
    bytes += separator();
    r.firstDate = date(bytes);
    // Blanks alone at the very end would be no item at all.
    if (!noLineEnd || r.firstDate.empty()) bytes += "\r\n";
    return r;
  }

  // Nothing more; a 0x1A, with or without text behind it; a record cut
  // short, or a line that makes no record; or a record with a number out of
  // range between two others.
  void addEnding(File& file) {
    // An ending is added only behind a complete line or to an empty file. After a record without a
    // line end, its text would run into the last date.
    if (!file.bytes.empty() && file.bytes.back() != '\n') return;
    switch (below(4)) {
      case 1: {
        bool hidden = chance(2);
        file.bytes += hidden ? "\x1A" "HIDDEN, 1 , 2 ,d,e\r\n" : "\x1A";
        file.keepOld |= hidden;
        break;
      }
      case 2:
        if (chance(2)) {
          // Takes 1 to 13 of the 14 characters, from "C" to "CUT, 1 , 2 ,d". The name is thus
          // present and the fifth item missing, which makes it a record cut short that must be
          // kept.
          file.bytes += std::string("CUT, 1 , 2 ,d,").substr(0, 1 + below(13));
          file.keepOld = true;
        } else {
          // Lines without a name or any other content make no record at the end of the file, so
          // keepOld stays as it was.
          const char* clean[] = {"\r\n", "   \r\n", ",\r\n", "\"\"\r\n", "\r\n\r\n"};
          file.bytes += clean[below(5)];
        }
        break;
      case 3:
        file.bytes += "BAD, 1 , 40000 ,d,e\r\nLATER, 1 , 2 ,d,e\r\n";
        // The dropped BAD record uses no slot: after 79 records LATER gets slot 80, after 80 there
        // is none left for it.
        if (file.records.size() < DoorTable::kSlots) file.records.push_back({"LATER", 1, 2, "d", "e"});
        file.keepOld = true;
        break;
    }
  }

  std::mt19937 random_;
  bool offLine_ = false;
};

TEST_F(StatisticsFileTest, RandomFilesLoadAndSaveAsTheirRecordsSay) {
  // The fixed seed repeats the same files from run to run with one build. The distribution's
  // algorithm is left to the standard library, so another library may draw different files.
  RandomStatistics random(20240917);
  for (int round = 0; round < 300; ++round) {
    RandomStatistics::File file = random.next();
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << file.bytes);
    // A backup from an earlier round would otherwise be found where this round expects none.
    fs::remove(kBak);
    writeFile(kDat, file.bytes);
    DoorTable table;
    StatisticsLoad result;
    EXPECT_EQ(load(table, result), file.error);
    expectTable(table, file.records);
    EXPECT_EQ(result.keepOld, file.keepOld);
    saveStatistics(channels_, table, result);
    EXPECT_EQ(readFile(kDat), lines(file.records));
    // The backup must equal the original bytes, including what follows a 0x1A and the records that
    // were dropped or had no slot.
    EXPECT_EQ(readFile(kBak), file.keepOld ? std::optional(file.bytes) : std::nullopt);
    // Stops at the first failing round, so that the trace shows the bytes of that file without
    // hundreds of further failures.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace venkalo
