#include "stats/door_table.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "testing/table_expectations.h"
#include "textio/number_text.h"
#include "textio/run_error.h"

namespace venkalo {

namespace {

using test::expectTable;
using test::recordVisitSlotBySlot;
using test::tableOf;

struct Visit {
  std::string name;
  int16_t minutes;
  std::string date;
};

struct VisitCase {
  const char* what;
  std::vector<DoorRecord> loaded;  // slots 1, 2, ... before the visits
  std::vector<Visit> visits;
  std::vector<DoorRecord> expected;  // slots 1, 2, ... after them
  // Stays empty when the visits only insert doors, since the key moves on an update of a known
  // door.
  std::string latestDateKey;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the description in place
// of the struct's bytes.
void PrintTo(const VisitCase& c, std::ostream* os) { *os << c.what; }



const VisitCase kVisitCases[] = {
    {"first visit creates the record and raises the LatestDateKey",
     {},
     {{"GAMES", 30, "09-16-92"}},
     {{"GAMES", 1, 30, "09-16-92", "09-16-92"}},
     "920916"},
    {"second visit on the same date adds a use and its minutes",
     {},
     {{"GAMES", 30, "09-16-92"}, {"GAMES", 15, "09-16-92"}},
     {{"GAMES", 2, 45, "09-16-92", "09-16-92"}},
     "920916"},
    {"the run's first dated visit sets the last date whatever its value, later ones when not earlier",
     {{"GAMES", 3, 50, "09-16-92", "09-16-92"}},
     {{"GAMES", 5, "01-05-92"},
      {"GAMES", 5, "09-20-92"},
      {"GAMES", 5, "03-01-92"},
      {"GAMES", 5, "09-20-92"}},
     {{"GAMES", 7, 70, "09-20-92", "01-05-92"}},
     "920920"},
    {"a stored last date later than every visit goes at the run's first visit",
     {{"BAD", 4, 40, "01-01-80", "01-02-27"}},
     {{"BAD", 1, "01-03-27"}, {"BAD", 1, "01-02-27"}},
     {{"BAD", 6, 42, "01-03-27", "01-02-27"}},
     "270103"},
    {"year 00 after year 99 is the smaller key",
     {{"OLD", 1, 10, "12-31-99", "12-31-99"}},
     {{"OLD", 1, "12-31-99"}, {"OLD", 2, "01-01-00"}},
     {{"OLD", 3, 13, "12-31-99", "01-01-00"}},
     "991231"},
    {"an undated visit changes no date; the first dated one sets unknown dates",
     {{"GAMES", 1, 10, "09-16-92", "09-16-92"}, {"BLANK", 1, 10, "", ""}},
     {{"NEW", 4, ""}, {"GAMES", 2, ""}, {"BLANK", 1, ""}, {"GAMES", 3, "09-17-92"},
      {"NEW", 1, "09-18-92"}, {"BLANK", 1, "09-15-92"}},
     {{"GAMES", 3, 15, "09-17-92", "09-16-92"}, {"BLANK", 3, 12, "09-15-92", "09-15-92"},
      {"NEW", 2, 5, "09-18-92", "09-18-92"}},
     "920918"},
    {"names differing by case or a trailing blank are different doors",
     {{"games", 1, 1, "01-01-92", "01-01-92"}},
     {{"GAMES", 2, "01-02-92"}, {"GAMES ", 3, "01-03-92"}, {"games", 4, "01-04-92"}},
     {{"games", 2, 5, "01-04-92", "01-01-92"},
      {"GAMES", 1, 2, "01-02-92", "01-02-92"},
      {"GAMES ", 1, 3, "01-03-92", "01-03-92"}},
     "920104"},
    {"times and minutes saturate instead of wrapping",
     {{"UP", 32767, 32760, "01-01-92", "01-01-92"},
      {"DOWN", 5, -32760, "01-01-92", "01-01-92"}},
     {{"UP", 10, "01-01-92"}, {"DOWN", -10, "01-01-92"}},
     {{"UP", 32767, 32767, "01-01-92", "01-01-92"},
      {"DOWN", 6, -32768, "01-01-92", "01-01-92"}},
     "920101"},
    {"an empty door name is not recorded",
     {},
     {{"", 5, "01-01-92"}, {"X", 7, "01-02-92"}, {"", 5, "01-03-92"}},
     {{"X", 1, 7, "01-02-92", "01-02-92"}},
     "920102"},
    {"a loaded record with an empty name keeps its slot",
     {{"", 5, 100, "01-01-92", "01-01-92"}},
     {{"NEW", 7, "01-02-92"}, {"NEW", 1, "01-03-92"}},
     {{"", 5, 100, "01-01-92", "01-01-92"}, {"NEW", 2, 8, "01-03-92", "01-02-92"}},
     "920103"},
    {"an unreadable date key counts as 0",
     {{"BAD", 1, 1, "E9-99-19", "E9-99-19"}, {"GOOD", 1, 1, "01-05-92", "01-05-92"}},
     {{"BAD", 1, "01-06-92"}, {"GOOD", 1, "E9-99-19"}, {"GOOD", 1, "5%-01-3."}},
     {{"BAD", 2, 2, "01-06-92", "E9-99-19"},
      {"GOOD", 3, 3, "5%-01-3.", "E9-99-19"}},
     "920106"},
};

class RecordVisitTest : public testing::TestWithParam<VisitCase> {};

// Each case by the slot search and by the slot index.
TEST_P(RecordVisitTest, LeavesTheTableAsExpected) {
  const VisitCase& c = GetParam();
  SCOPED_TRACE(c.what);
  DoorTable table = tableOf(c.loaded);
  for (const Visit& v : c.visits) recordVisitSlotBySlot(table, v.name, v.minutes, v.date);
  expectTable(table, c.expected);
  EXPECT_EQ(table.latestDateKey, c.latestDateKey);
  DoorTable indexed = tableOf(c.loaded);
  SlotIndex index;
  for (const Visit& v : c.visits) recordVisit(indexed, index, v.name, v.minutes, v.date);
  expectTable(indexed, c.expected);
  EXPECT_EQ(indexed.latestDateKey, c.latestDateKey);
}

// Named by number because GoogleTest does not accept blanks or punctuation in parameter names, and
// the descriptions have both.
INSTANTIATE_TEST_SUITE_P(Cases, RecordVisitTest, testing::ValuesIn(kVisitCases),
                         [](const auto& info) { return std::to_string(info.index); });

// Fills the table completely with D1 to D80. The vector counts from 0 and the slots from 1, so
// doors[79] is slot 80.
std::vector<DoorRecord> eightyDoors() {
  std::vector<DoorRecord> doors;
  for (int i = 1; i <= DoorTable::kSlots; ++i) {
    std::string name = "D";
    name += std::to_string(i);
    doors.push_back({name, 1, 1, "01-01-92", "01-01-92"});
  }
  return doors;
}

TEST(RecordVisitFullTable, NewDoorIsDroppedKnownDoorStillCounts) {
  std::vector<DoorRecord> doors = eightyDoors();
  DoorTable table = tableOf(doors);
  DoorTable indexed = table;
  SlotIndex index;
  for (const Visit& v : std::vector<Visit>{{"NEW", 9, "02-01-92"}, {"D80", 9, "02-01-92"},
                                           {"D1", 9, "02-02-92"}}) {
    recordVisitSlotBySlot(table, v.name, v.minutes, v.date);
    recordVisit(indexed, index, v.name, v.minutes, v.date);
  }
  doors[79] = {"D80", 2, 10, "02-01-92", "01-01-92"};
  doors[0] = {"D1", 2, 10, "02-02-92", "01-01-92"};
  expectTable(table, doors);
  expectTable(indexed, doors);
  EXPECT_EQ(table.latestDateKey, "920202");
}

// What the table could not take is noted the same by both ways of
// recording: each door without a slot once, in the order met, and the
// figures cut at either 16-bit limit, by slot.
TEST(RecordVisitEvents, NotesDoorsWithoutASlotAndCountsCutAtALimit) {
  std::vector<DoorRecord> doors = eightyDoors();
  doors[0].timesUsed = 32767;
  doors[1].minutesUsed = 32760;
  doors[2].minutesUsed = -32760;
  doors[3].timesUsed = 32766;
  DoorTable table = tableOf(doors);
  DoorTable indexed = table;
  SlotIndex index;
  const std::vector<Visit> visits = {{"NEW2", 1, "02-01-92"}, {"D1", 1, "02-01-92"}, {"NEW1", 1, "02-01-92"},
                                     {"NEW2", 1, "02-01-92"}, {"D2", 9, "02-01-92"}, {"D3", -9, "02-01-92"},
                                     {"D4", 0, "02-01-92"},   {"D5", 5, "02-01-92"}};
  for (const Visit& v : visits) {
    recordVisitSlotBySlot(table, v.name, v.minutes, v.date);
    recordVisit(indexed, index, v.name, v.minutes, v.date);
  }
  std::array<uint8_t, DoorTable::kSlots + 1> stopped{};
  stopped[1] = TableEvents::kTimesUsed;
  stopped[2] = TableEvents::kMinutesUsed;
  stopped[3] = TableEvents::kMinutesUsed;
  for (const DoorTable* t : {&table, &indexed}) {
    EXPECT_EQ(t->events.doorsNotRecorded, (std::vector<std::string>{"NEW2", "NEW1"}));
    EXPECT_EQ(t->events.stopped, stopped);
    EXPECT_EQ(t->slots[4].timesUsed, 32767);  // reached, not cut
  }
}

// However many doors find no slot, ten are listed and the visits to the
// others counted.
TEST(DoorTableTest, DoorsWithoutASlotAreListedUpToTen) {
  DoorTable table = tableOf(eightyDoors());
  DoorTable indexed = tableOf(eightyDoors());
  SlotIndex index;
  std::vector<std::string> listed;
  auto visit = [&](const std::string& name) {
    recordVisitSlotBySlot(table, name, 1, "02-01-92");
    recordVisit(indexed, index, name, 1, "02-01-92");
  };
  for (int i = 1; i <= 1000; ++i) {
    std::string name = "NEW" + std::to_string(i);
    visit(name);
    if (i <= 10) {
      listed.push_back(name);
      visit(name);  // a listed door again: not counted
    }
  }
  for (const DoorTable* t : {&table, &indexed}) {
    EXPECT_EQ(t->events.doorsNotRecorded, listed);
    EXPECT_EQ(t->events.visitsNotListed, 990);
  }
}

// The slot index against the slot search, on random tables: names repeated,
// empty or differing in one byte, a door count beyond the slots or below
// zero, tables filling up; visits to loaded and new names, on dates earlier,
// later or unreadable. After each visit both tables are the same, slot for
// slot, and so are their LatestDateKeys.
TEST(SlotIndex, RecordsAsTheSlotSearchDoes) {
  std::mt19937 random(41);
  const std::string names[] = {"GAMES", "GAMEs", "GAMES ", "MAIL", "", "X", "LORD", "LORD2",
                               "TRIVIA", "A VERY LONG DOOR NAME", "A VERY LONg DOOR NAME",
                               "\x82T", "BJ-21"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(names) - 1);
  std::uniform_int_distribution<int> numbered(0, 1);
  auto randomName = [&] {
    std::string name = names[pick(random)];
    if (numbered(random) == 1) name += std::to_string(random() % 90);
    return name;
  };
  const std::string dates[] = {"01-01-92", "01-02-92", "12-31-91", "03-04-93", "E9-99-19",
                               "5%-01-3.", "1-2-93", ""};
  auto randomDate = [&] { return dates[random() % std::size(dates)]; };
  for (int round = 0; round < 400; ++round) {
    DoorTable plain;
    int loaded = static_cast<int>(random() % (DoorTable::kSlots + 1));
    for (int slot = 1; slot <= loaded; ++slot) {
      std::string first = randomDate();
      plain.slots[slot] = {randomName(), 1, 1, first, first};
    }
    plain.latestDateKey = dateKey(randomDate());
    const int16_t counts[] = {static_cast<int16_t>(loaded), static_cast<int16_t>(loaded),
                              DoorTable::kSlots + 3, -1};
    plain.doorCount = counts[random() % std::size(counts)];
    DoorTable indexed = plain;
    SlotIndex index;
    for (int visit = 0; visit < 200; ++visit) {
      std::string name = randomName();
      std::string date = randomDate();
      recordVisitSlotBySlot(plain, name, 1, date);
      recordVisit(indexed, index, name, 1, date);
      ASSERT_EQ(indexed.doorCount, plain.doorCount) << round << " " << name;
      ASSERT_EQ(indexed.latestDateKey, plain.latestDateKey) << round << " " << name << " " << date;
      for (int slot = 1; slot <= DoorTable::kSlots; ++slot) {
        ASSERT_EQ(indexed.slots[slot], plain.slots[slot]) << round << " " << name << " slot " << slot;
      }
    }
  }
}

// A reset index sees the table as it is now, not as it was first indexed.
TEST(SlotIndex, AfterAResetIndexesTheTableAgain) {
  DoorTable table = tableOf({{"MAIL", 1, 1, "01-01-92", "01-01-92"}});
  SlotIndex index;
  // This first search builds the index, with slot 1 alone in it.
  EXPECT_EQ(index.find(table, "MAIL"), 1);
  EXPECT_EQ(index.find(table, "GAMES"), 0);
  // Written straight into the table, past the index. Without the reset below, GAMES and the moved
  // MAIL would not be found, as slots 2 and 3 are in no bucket.
  table.slots[2] = {"GAMES", 1, 1, "01-01-92", "01-01-92"};
  table.slots[3] = {"MAIL", 1, 1, "01-01-92", "01-01-92"};
  table.slots[1].name = "OLD";
  table.doorCount = 3;
  index.reset();
  EXPECT_EQ(index.find(table, "GAMES"), 2);
  EXPECT_EQ(index.find(table, "MAIL"), 3);
  EXPECT_EQ(index.find(table, "OLD"), 1);
}

// A date that differs from the greatest key in one key character alone is
// another date, and a later one moves the key; by the slot search and by the
// slot index, whose kept value of the key must follow it.
TEST(RecordVisitLatestKey, MovesForADateLaterInAnyOneKeyCharacter) {
  const std::string key = "123456";
  for (bool indexed : {false, true}) {
    for (std::size_t at = 0; at < key.size(); ++at) {
      std::string later = key;
      later[at] = static_cast<char>(later[at] + 1);
      DoorTable table = tableOf({{"MAIL", 1, 5, "02-01-92", "01-01-92"}});
      table.latestDateKey = key;
      SlotIndex index;
      auto visit = [&](const std::string& date) {
        if (indexed) {
          recordVisit(table, index, "MAIL", 5, date);
        } else {
          recordVisitSlotBySlot(table, "MAIL", 5, date);
        }
      };
      visit(dateText(later));
      EXPECT_EQ(table.latestDateKey, later) << "key character " << at + 1 << " indexed " << indexed;
      visit(dateText(key));
      EXPECT_EQ(table.latestDateKey, later)
          << "an earlier date after it, key character " << at + 1 << " indexed " << indexed;
    }
  }
}

struct DateCase {
  std::string text;
  std::string key;
};

// The key is the last two characters, the first two, then the fourth and fifth. For "1" the first
// two parts are both "1" and the third is empty, giving "11"; for "12-3" they are "-3", "12" and
// "3".
TEST(DateKey, JoinsYearMonthDayAndGivesWhatAShortTextHas) {
  const DateCase cases[] = {
      {"09-16-92", "920916"}, {"01-01-00", "000101"}, {"", ""},
      {"1", "11"},            {"12-3", "-3123"},
  };
  for (const DateCase& c : cases) EXPECT_EQ(dateKey(c.text), c.key) << c.text;
}

// The dashes are added whatever the key holds, so the empty key gives "--". The key "1" has no
// third character but serves as both its last two and its first two, giving "-1-1".
TEST(DateText, IsTheReverseOfTheKey) {
  const DateCase cases[] = {
      {"09-16-92", "920916"}, {"01-01-00", "000101"}, {"--", ""}, {"-1-1", "1"},
  };
  for (const DateCase& c : cases) EXPECT_EQ(dateText(c.key), c.text) << c.key;
}

// "19E999" is beyond range and "3.5%01" has a misplaced type mark; textValue raises an error for
// such keys, which dateKeyValue turns into 0. Leading zeros do not count: "000101" is 101.
TEST(DateKeyValue, IsTheNumberOrZero) {
  const struct {
    std::string key;
    double value;
  } cases[] = {
      {"920916", 920916}, {"000101", 101}, {"", 0},
      {"ab0101", 0},      {"19E999", 0},   {"3.5%01", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(dateKeyValue(c.key), c.value) << c.key;
}

// The value under the general number rule, 0 where it fails.
double generalKeyValue(const std::string& key) {
  // The same fallback to 0 as in dateKeyValue, but with none of its shortcuts for digits, so a
  // difference between the two points at a shortcut.
  try {
    return textValue(key);
  } catch (const RunError&) {
    return 0;
  }
}

// Keys of digits are read directly; every other key, and every key that only
// looks like digits, must be valued as the general rule values it.
TEST(DateKeyValue, AgreesWithTheGeneralRule) {
  // The lengths surround both shortcuts: six digits are read in place, other keys of up to 15
  // digits are summed as an integer, and longer ones go to the general rule. The literal "\x82"
  // "12" is in two pieces because a hex escape would otherwise take in the digits after it.
  const std::string cases[] = {
      "0", "7", "000000", "991231", "000101", "1", "12", "123", "1234", "12345",
      "123456789012345", "1234567890123456", "12345678901234567890123",
      "999999999999999", "9999999999999999", "99999999999999999999",
      " 920916", "920916 ", "92 0916", "9\t20916", "+920916", "-920916", "--0101",
      "-3123", "92.916", ".5", "9E5", "9e5", "9D2", "&H10", "&o17", "&", "12%", "99999%",
      "12&", "12!", "12#", "ab0101", "9a0101", "92091a", "", " ", "\n", "\x82" "12",
  };
  for (const std::string& key : cases) {
    EXPECT_EQ(dateKeyValue(key), generalKeyValue(key)) << '"' << key << '"';
  }
}

TEST(DateKeyValue, AgreesWithTheGeneralRuleOnRandomKeys) {
  std::mt19937 random(6);
  const std::string alphabet = "0123456789000999 -+.E%&Ha";
  // Reaches past 15, so long keys of digits fall on either side of the limit for direct reading.
  std::uniform_int_distribution<std::size_t> length(0, 20);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> digitsOnly(0, 1);
  for (int i = 0; i < 50000; ++i) {
    std::string key;
    bool plain = digitsOnly(random) == 1;
    for (std::size_t n = length(random); n > 0; --n) {
      // The alphabet's first ten characters are 0 to 9, so the remainder by 10 always picks a
      // digit. This keeps about half the keys purely numeric.
      key += alphabet[plain ? pick(random) % 10 : pick(random)];
    }
    ASSERT_EQ(dateKeyValue(key), generalKeyValue(key)) << '"' << key << '"';
  }
}

// Dates whose key characters are digits are valued in place; all others
// through their key.
TEST(DateValue, IsTheValueOfTheKey) {
  // The third and sixth characters are not part of the key, so "09x16x92" is still read in place.
  // "0916--92" has a dash as its fifth character and goes through the key, as do texts that are
  // not eight characters long.
  const std::string cases[] = {
      "09-16-92", "01-01-00", "12-31-99", "00-00-00", "09x16x92", "0916--92", "09-16-9",
      "09-16-921", "", "1", "12-3", " 9-16-92", "09- 6-92", "09-16- 2", "09-16-+2", "-9-16-92",
      "09-1E-92", "09-16-9E", "0A-16-92", "09-16-92%", "09-16-9%", "09-16-.2", "99-99-99",
  };
  for (const std::string& date : cases) {
    EXPECT_EQ(dateValue(date), dateKeyValue(dateKey(date))) << '"' << date << '"';
  }
}

TEST(DateValue, IsTheValueOfTheKeyOnRandomDates) {
  std::mt19937 random(8);
  // The bytes next to the digits, and bytes whose low half looks like one.
  const std::string alphabet = "0123456789 -+.E%&a/:\xB5\xF3\x13";
  // Lengths on both sides of eight, the one length that dateValue reads in place.
  std::uniform_int_distribution<std::size_t> length(6, 10);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int i = 0; i < 50000; ++i) {
    std::string date;
    for (std::size_t n = length(random); n > 0; --n) {
      // Mostly digits, so that many dates of eight characters have digits in all six key
      // positions, with a stray byte often enough to force the other path.
      date += alphabet[percent(random) < 90 ? pick(random) % 10 : pick(random)];
    }
    ASSERT_EQ(dateValue(date), dateKeyValue(dateKey(date))) << '"' << date << '"';
  }
}

// The sum is formed as an int, where two 16-bit values cannot overflow, and then clamped. 32760 +
// 7 lands on the limit exactly and does not count as stopped; 32760 + 10 does.
TEST(AddSaturated, StopsAtTheSixteenBitLimits) {
  const struct {
    int16_t a, b, sum;
    bool stopped;
  } cases[] = {
      {1, 2, 3, false},           {32767, 1, 32767, true},     {32760, 10, 32767, true},
      {-32768, -1, -32768, true}, {-32760, -10, -32768, true}, {32767, -32768, -1, false},
      {32760, 7, 32767, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addSaturated(c.a, c.b), c.sum) << c.a << " + " << c.b;
    // A copy, because addSaturatedTo writes the sum back into its first argument.
    int16_t total = c.a;
    EXPECT_EQ(addSaturatedTo(total, c.b), c.stopped) << c.a << " + " << c.b;
    EXPECT_EQ(total, c.sum) << c.a << " + " << c.b;
  }
}

}  // namespace
}  // namespace venkalo
