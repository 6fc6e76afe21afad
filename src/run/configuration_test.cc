/*
 * Writes small VENKALO.CFG files and checks what readConfiguration makes of them. The read goes by
 * position: start date, base path, node count, then items of which those beginning with "EX:" hide
 * doors, so many cases show one stray item moving the later ones along. Tests pass their text to
 * read(), or place a file themselves and call readAgain(), which returns the Configuration and
 * leaves the way the read ended in ended_. A later read in the same test overwrites both the file
 * and ended_, while diagnostics_ keeps collecting.
 */
#include "run/configuration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "textio/file_channel.h"
#include "testing/recorded_diagnostics.h"
#include "textio/run_error.h"
#include "testing/scratch_directory.h"

namespace venkalo {
namespace {

// Runs readConfiguration on `text` as VENKALO.CFG in a fresh directory.
class ConfigurationTest : public ::testing::Test {
 protected:
  // Binary mode keeps each CR and LF as the case spells it. The stream is a temporary, so the file
  // is flushed and closed at the end of this statement, before readAgain opens it.
  Configuration read(const std::string& text) {
    std::ofstream("VENKALO.CFG", std::ios::binary) << text;
    return readAgain();
  }

  // Reads the file as it stands; how the read ended is kept in ended_.
  Configuration readAgain() {
    ChannelTable channels;
    Configuration config;
    ended_ = readConfiguration(channels, config, diagnostics_);
    return config;
  }

  // Copies the names, because exclusionList() is a view into `config`; a caller may pass a
  // temporary, as hidden(read(text)) does.
  std::vector<std::string> hidden(const Configuration& config) {
    auto list = config.exclusionList();
    return {list.begin(), list.end()};
  }

  test::ScratchDirectory dir_;
  RecordedDiagnostics diagnostics_;
  FileRead ended_;
};

TEST_F(ConfigurationTest, MissingFileIsNotOpened) {
  Configuration config = readAgain();
  EXPECT_EQ(ended_.end, FileRead::End::kNotOpened);
  ASSERT_TRUE(ended_.failure.has_value());
  EXPECT_EQ(ended_.failure->number(), kFileNotFound);
  EXPECT_EQ(config.nodeCount, 0);
  // The range is built only once the node count item has been read, so it stays empty here, not "1
  // -  0".
  EXPECT_EQ(config.nodeRange, "");
}

TEST_F(ConfigurationTest, OneItemPerLine) {
  Configuration config = read("01-01-92\r\nC:\\BBS\\CALLER\r\n4\r\nEX:TRIVIA\r\n");
  EXPECT_EQ(ended_.end, FileRead::End::kReadToEnd);
  EXPECT_EQ(config.startDate, "01-01-92");
  EXPECT_EQ(config.basePath, "C:\\BBS\\CALLER");
  EXPECT_EQ(config.nodeCount, 4.0f);
  EXPECT_EQ(config.nodeRange, "1 -  4");
  EXPECT_EQ(hidden(config), std::vector<std::string>{"TRIVIA"});
}

TEST_F(ConfigurationTest, AllOnOneLine) {
  Configuration config = read("01-01-92,C:\\BBS\\CALLER,4,EX:TRIVIA\r\n");
  EXPECT_EQ(config.startDate, "01-01-92");
  EXPECT_EQ(config.basePath, "C:\\BBS\\CALLER");
  EXPECT_EQ(config.nodeRange, "1 -  4");
  EXPECT_EQ(hidden(config), std::vector<std::string>{"TRIVIA"});
}

// A file written with LF line ends reads as the same file with CR LF, when
// its first 64 KiB hold no CR.
TEST_F(ConfigurationTest, LineEnds) {
  struct Case {
    const char* what;
    std::string text;
    std::string startDate;
    std::string basePath;
    float nodeCount;
    std::vector<std::string> hidden;
  };
  // A mark stands as a literal of its own where a digit follows: a hex escape takes every hex
  // digit after it, so \xBF would swallow the 01 of the date. The probe cases count from after the
  // mark: 9 bytes of date and LF, 65521 spaces and the 6 of CALLER make 65536, so the CR falls
  // just outside; with CALLE it is the 65536th byte, the LFs no longer end items, and the date
  // runs on into the spaces.
  const Case cases[] = {
      {"LF only", "01-01-92\nC:\\BBS\\CALLER\n4\nEX:MAIL\n", "01-01-92", "C:\\BBS\\CALLER", 4, {"MAIL"}},
      {"LF only, an empty line, no last line end", "01-01-92\nCALLER\n2\n\nEX:MAIL", "01-01-92",
       "CALLER", 2, {"MAIL"}},
      {"LF only, an empty first line", "\nCALLER\n2\n", "", "CALLER", 2, {}},
      {"an LF inside quotes", "01-01-92\n\"LO,GS\nX\"\n2\n", "01-01-92", "LO,GS\r\nX", 2, {}},
      {"a CR in the first block: the LFs glue the lines", "01-01-92\nCALLER\n2\r\nEX:MAIL\n",
       "01-01-92CALLER2", "EX:MAIL", 0, {}},
      {"CR alone", "01-01-92\rCALLER\r2\r", "01-01-92", "CALLER", 2, {}},
      {"a byte-order mark, CR LF", "\xEF\xBB\xBF" "01-01-92\r\nCALLER\r\n2\r\n", "01-01-92",
       "CALLER", 2, {}},
      {"a byte-order mark, LF only", "\xEF\xBB\xBF" "01-01-92\nCALLER\n2\n", "01-01-92", "CALLER",
       2, {}},
      {"a byte-order mark alone", "\xEF\xBB\xBF", "", "", 0, {}},
      {"a byte-order mark that is not at the start stays", "\n\xEF\xBB\xBF" "01-01-92\nCALLER\n",
       "", "\xEF\xBB\xBF" "01-01-92", 0, {}},
      // the probe is the 64 KiB after the mark: a CR just beyond it leaves LF line ends
      {"a byte-order mark, a CR just past the probe",
       "\xEF\xBB\xBF" "01-01-92\n" + std::string(65521, ' ') + "CALLER\r\n2\n", "01-01-92",
       "CALLER", 2, {}},
      // (an item keeps its first kLongestText bytes)
      {"a byte-order mark, a CR at the probe's last byte",
       "\xEF\xBB\xBF" "01-01-92\n" + std::string(65521, ' ') + "CALLE\r\n2\n",
       "01-01-92" + std::string(kLongestText - 8, ' '), "2", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Configuration config = read(c.text);
    EXPECT_EQ(config.startDate, c.startDate);
    EXPECT_EQ(config.basePath, c.basePath);
    EXPECT_EQ(config.nodeCount, c.nodeCount);
    EXPECT_EQ(hidden(config), c.hidden);
  }
}

TEST_F(ConfigurationTest, AByteOrderMarkIsADetail) {
  read("\xEF\xBB\xBF" "01-01-92\r\nCALLER\r\n2\r\n");
  ASSERT_FALSE(diagnostics_.events.empty());
  EXPECT_EQ(diagnostics_.events[0].kind, Diagnostic::Kind::kDetail);
  EXPECT_EQ(diagnostics_.events[0].where, "VENKALO.CFG");
  EXPECT_EQ(diagnostics_.events[0].happened, "a byte-order mark (EF BB BF) at its start");
}

TEST_F(ConfigurationTest, ExclusionItems) {
  struct Case {
    const char* items;
    std::vector<std::string> hidden;
  };
  // Blanks around an item go, but one after the prefix belongs to the name. A bare "EX:" still
  // takes an entry, with an empty name. Empty items and OTHER are read and hide nothing. The name
  // is cut to eight characters first and made safe afterwards: @X8F@X07 is exactly eight, and each
  // @ becomes a question mark.
  const Case cases[] = {
      {"ex:trivia", {}},
      {"EX:VERYLONGNAME", {"VERYLONG"}},
      {"EX:", {""}},
      {"EX: TRIVIA", {" TRIVIA"}},
      {" EX:TRIVIA ", {"TRIVIA"}},
      {"\r\n\r\nEX:A\r\nOTHER\r\nEX:B", {"A", "B"}},
      // made safe to show as door names are, so that it hides its door
      {"EX:@X8F@X07", {"?X8F?X07"}},
      {"EX:A\tB\x1b", {"A?B?"}},
  };
  for (const Case& c : cases) {
    Configuration config = read(std::string("01-01-92\r\nCALLER\r\n1\r\n") + c.items + "\r\n");
    EXPECT_EQ(hidden(config), c.hidden) << c.items;
  }
}

// Items are tested for the prefix only from the fourth on.
TEST_F(ConfigurationTest, ExclusionInFirstPositionIsTheStartDate) {
  Configuration config = read("EX:TRIVIA\r\nCALLER\r\n1\r\n");
  EXPECT_EQ(config.startDate, "EX:TRIVIA");
  EXPECT_TRUE(hidden(config).empty());
}

// Entry 0 of the array is unused and the list starts at entry 1, so D1 must come first and D99
// last; D100 to D120 are dropped.
TEST_F(ConfigurationTest, OnlyTheFirst99ExclusionsStay) {
  std::string text = "01-01-92\r\nCALLER\r\n1\r\n";
  for (int i = 1; i <= 120; i++) text += "EX:D" + std::to_string(i) + "\r\n";
  std::vector<std::string> list = hidden(read(text));
  ASSERT_EQ(list.size(), 99u);
  EXPECT_EQ(list.front(), "D1");
  EXPECT_EQ(list.back(), "D99");
}

TEST_F(ConfigurationTest, QuotedBasePathKeepsItsComma) {
  Configuration config = read("01-01-92\r\n\"C:\\A,B\\CALLER\"\r\n3\r\n");
  EXPECT_EQ(config.basePath, "C:\\A,B\\CALLER");
  EXPECT_EQ(config.nodeCount, 3.0f);
}

// The comma ends the base path, so B\CALLER is read as the node count and gives 0; the 3 becomes a
// fourth item, which is no exclusion.
TEST_F(ConfigurationTest, UnquotedCommaShiftsTheItems) {
  Configuration config = read("01-01-92\r\nC:\\A,B\\CALLER\r\n3\r\n");
  EXPECT_EQ(config.basePath, "C:\\A");
  EXPECT_EQ(config.nodeCount, 0.0f);
  EXPECT_EQ(config.nodeRange, "1 -  0");
}

// The empty line counts as the start date. The path then lands on the node count and reads as 0,
// and the 4 is passed over.
TEST_F(ConfigurationTest, EmptyFirstLineShiftsTheItems) {
  Configuration config = read("\r\n01-01-92\r\nC:\\BBS\\CALLER\r\n4\r\n");
  EXPECT_EQ(config.startDate, "");
  EXPECT_EQ(config.basePath, "01-01-92");
  EXPECT_EQ(config.nodeCount, 0.0f);
}

// The reader keeps such counts as they are; nodeCountIsWhole() is what turns them down. The
// number's text has a leading blank unless it is negative, hence two blanks in "1 -  2.5" but one
// in "1 - -3".
TEST_F(ConfigurationTest, NodeCounts) {
  struct Case {
    const char* count;
    float value;
    const char* range;
  };
  const Case cases[] = {
      {"2.5", 2.5f, "1 -  2.5"},
      {"40000", 40000.0f, "1 -  40000"},
      {"-3", -3.0f, "1 - -3"},
      {"abc", 0.0f, "1 -  0"},
  };
  for (const Case& c : cases) {
    Configuration config = read(std::string("01-01-92\r\nCALLER\r\n") + c.count + "\r\n");
    EXPECT_EQ(config.nodeCount, c.value) << c.count;
    EXPECT_EQ(config.nodeRange, c.range) << c.count;
  }
}

TEST_F(ConfigurationTest, ShortFileLeavesTheRestAtStartValues) {
  Configuration config = read("01-01-92\r\n");
  EXPECT_EQ(config.startDate, "01-01-92");
  EXPECT_EQ(config.basePath, "");
  EXPECT_EQ(config.nodeRange, "");
}

// Writes the file itself, since read() always uses the name in capitals.
TEST_F(ConfigurationTest, FoundWhateverItsCase) {
  std::ofstream("venkalo.cfg", std::ios::binary) << "01-01-92\r\nCALLER\r\n2\r\n";
  Configuration config = readAgain();
  EXPECT_EQ(config.nodeCount, 2.0f);
}

}  // namespace
}  // namespace venkalo
