#include "scan/line_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "textio/ascii.h"
#include "textio/number_text.h"
#include "textio/text_position.h"
#include "testing/reference_text.h"

namespace venkalo {
namespace {

// The upper-casing rule written plainly: a to z become A to Z, nothing else
// changes.
char plainUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

TEST(LineTextTest, UpperCasingOneByteFollowsThePlainRule) {
  for (int value = 0; value < 256; ++value) {
    char c = static_cast<char>(value);
    std::string into = "earlier";
    assignUpperCased(into, std::string(1, c));
    ASSERT_EQ(into, std::string(1, plainUpper(c))) << value;
    ASSERT_EQ(upperByte(c), plainUpper(c)) << value;
  }
}

struct PositionCase {
  std::string line;
  std::string phrase;
  std::size_t position;
};

const PositionCase kPositionCases[] = {
    {"BACK FROM DOS AT 12:47", "BACK FROM DOS", 1},
    {"      Back from DOS at 12:47", "BACK FROM DOS", 7},
    {"      back from dos at 12:47", "FROM DOS AT", 12},
    {"back from dos, back from dos", "FROM DOS", 6},
    {"Back from DO", "BACK FROM DOS", 0},
    {"", "MINUTES USED", 0},
    {"MINUTES-USED", "MINUTES USED", 0},
    // Only a to z are upper-cased: "{" is not "[", "`" is not "@", and
    // code-page-437 letters above 127 stay as they are.
    {"{x", "[X", 0},
    {"`x", "@X", 0},
    {"\x82x \x90X", "\x90X", 4},
};

TEST(LineTextTest, PhrasePositionSeesTheUpperCasedLine) {
  for (const PositionCase& c : kPositionCases) {
    EXPECT_EQ(phrasePosition(c.line, c.phrase), c.position)
        << '"' << c.phrase << "\" in \"" << c.line << '"';
  }
}

struct OpeningCase {
  std::string line;
  bool opening;
};

const OpeningCase kOpeningCases[] = {
    {"      Opened Door (MAIL) at 12:46", true},
    {"OPENED DOOR (", true},
    {"      opened door (mail) at 12:46", true},
    {"(3) (X) oPeNeD dOoR (GAMES)", true},
    {"      Opened Door(MAIL) at 12:46", false},
    {"      Opened Door  (MAIL) at 12:46", false},
    {"      Opened Door ", false},
    {"PENED DOOR (", false},
    {"(OPENED DOOR )", false},
    {"", false},
};

// Every byte value in every place of phrases long and short: found only
// where the byte upper-cases to the phrase's byte.
TEST(LineTextTest, EveryByteInEveryPlaceOfAPhrase) {
  const std::string_view phrases[] = {"BACK FROM DOS", "MINUTES USED", ") AT ", "OPENED DOOR (",
                                      "ZIGZAG AZ", "CAF\xC9 \xDA\xE1 X"};
  for (std::string_view phrase : phrases) {
    for (std::size_t at = 0; at < phrase.size(); ++at) {
      for (int value = 0; value < 256; ++value) {
        std::string line(phrase.size() + 2, 'x');
        line.replace(1, phrase.size(), phrase);
        line[at + 1] = static_cast<char>(value);
        std::size_t expected = plainUpper(line[at + 1]) == phrase[at] ? 2 : 0;
        ASSERT_EQ(phrasePosition(line, phrase), expected)
            << phrase << " with " << value << " at " << at;
      }
    }
  }
}

// An upper-cased text holds no lower-case letter, so a phrase with one is
// found nowhere, not even in a text holding it as it stands, whatever the
// width its words are compared by.
TEST(LineTextTest, PhraseWithALowerCaseLetterIsFoundNowhere) {
  const std::string_view phrases[] = {"Back FROM DOS", ") at ", "OPENED DOOr (", "ab", "z"};
  for (std::string_view phrase : phrases) {
    for (const std::string& line : {std::string(phrase), "  " + std::string(phrase) + "  ",
                                    upperCase(std::string(phrase))}) {
      EXPECT_EQ(phrasePosition(line, phrase), 0U) << phrase << " in " << line;
      EXPECT_FALSE(holdsPhraseAt(line, line.find_first_not_of(' '), phrase)) << phrase << " in " << line;
    }
  }
}

// The phrase in every place of lines long enough to be searched many places
// at a time, the last ones overlapping, with each byte of it changed in the
// ways that come closest: bit 5, the high bit, the next byte.
TEST(LineTextTest, PhraseInEveryPlaceOfLongLines) {
  const std::string_view phrases[] = {"BACK FROM DOS", ") AT ", "OPENED DOOR (", "Z",
                                      "CAF\xC9 \xDA\xE1 X", "MINUTES USED AND MORE THAN SIXTEEN"};
  for (std::string_view phrase : phrases) {
    for (std::size_t size : {phrase.size() + 15, phrase.size() + 16, std::size_t{61}, std::size_t{100}}) {
      for (std::size_t offset = 0; offset + phrase.size() <= size; ++offset) {
        std::string line(size, 'x');
        line.replace(offset, phrase.size(), phrase);
        ASSERT_EQ(phraseOffset(line, phrase), offset) << phrase << " at " << offset;
        for (std::size_t at = 0; at < phrase.size(); ++at) {
          for (int change : {0x20, 0x80, 0x01}) {
            std::string changed = line;
            changed[offset + at] = static_cast<char>(changed[offset + at] ^ change);
            std::size_t expected = plainUpper(changed[offset + at]) == phrase[at] ? offset : std::string_view::npos;
            ASSERT_EQ(phraseOffset(changed, phrase), expected) << phrase << " at " << offset << " byte " << at;
          }
        }
      }
    }
  }
}

TEST(LineTextTest, HoldsPhraseAtComparesInPlace) {
  const struct {
    std::string_view text;
    std::size_t at;
    std::string_view phrase;
    bool holds;
  } cases[] = {
      {"(MAIL) at 10:00", 5, ") AT ", true},   {"(MAIL) At 10:00", 5, ") AT ", true},
      {"(MAIL) at 10:00", 4, ") AT ", false},  {"(MAIL) at", 5, ") AT ", false},
      {"Back from DOS at", 5, "FROM DOS AT", true}, {"Back from DOS a", 5, "FROM DOS AT", false},
      {"x", 1, "", true},                      {"x", 2, "", false},
      {"\x82X", 0, "\x82X", true},             {"\xA2x", 0, "\x82X", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(holdsPhraseAt(c.text, c.at, c.phrase), c.holds) << c.text << " at " << c.at;
  }
}

TEST(LineTextTest, FirstOfTwoPhrasesIsFound) {
  std::string text(200, '-');
  text.replace(150, 4, "back");
  text.replace(17, 4, "BaCk");
  EXPECT_EQ(phraseOffset(text, "BACK"), 17u);
  EXPECT_EQ(phrasePosition(text, "BACK"), 18u);
  EXPECT_EQ(phraseOffset(std::string_view(text).substr(18), "BACK"), 132u);
}

TEST(LineTextTest, DoorOpeningIsFoundInAnyCase) {
  for (const OpeningCase& c : kOpeningCases) {
    EXPECT_EQ(holdsDoorOpening(c.line), c.opening) << '"' << c.line << '"';
  }
}

TEST(LineTextTest, AssignUpperCasedChangesOnlyAsciiLetters) {
  const struct {
    std::string before, text, after;
  } cases[] = {
      {"an earlier and longer text", "caf\x82 {az} 09:5`", "CAF\x82 {AZ} 09:5`"},
      {"", "a text longer than the room of a short string",
       "A TEXT LONGER THAN THE ROOM OF A SHORT STRING"},
      {"gone", "", ""},
      {"x", "@[`{\xE1\xFF", "@[`{\xE1\xFF"},
  };
  for (const auto& c : cases) {
    std::string into = c.before;
    assignUpperCased(into, c.text);
    EXPECT_EQ(into, c.after) << c.text;
  }
}

// Every byte value in every place of an eight-byte word, and in the tail;
// texts of every length up to forty, so each way of covering them by words.
TEST(LineTextTest, AssignUpperCasedAgreesWithUpperCaseOnEveryByte) {
  std::string text;
  for (int round = 0; round < 9; ++round) {
    for (int value = 0; value < 256; ++value) text += static_cast<char>(value);
    text += 'q';
  }
  std::vector<std::size_t> sizes = {text.size(), text.size() - 3};
  for (std::size_t size = 0; size <= 40; ++size) sizes.push_back(size);
  for (std::size_t size : sizes) {
    // From every start of the first word, into a text longer and shorter.
    for (std::size_t start = 0; start < 8 && start + size <= text.size(); ++start) {
      for (const char* before : {"", "a longer text than most of these"}) {
        std::string into = before;
        std::string_view part = std::string_view(text).substr(start, size);
        assignUpperCased(into, part);
        ASSERT_EQ(into, upperCase(part)) << size << " from " << start;
      }
    }
  }
}

// Lines pieced together from fragments that come close to the phrases.
std::string randomLine(std::mt19937& random) {
  static const char* const kPieces[] = {
      "OPENED", "opened", "oPeNeD", " ", "  ", "DOOR", "door", "DOOr", "(", ")",
      "X",      "\x82",  "{",      "`", "BACK FROM DOS", "back from dos", "FROM DOS AT",
      "at",     "AT",     "MINUTES USED", "minutes used", "OPENED DOOR (", "opened door (",
      // Bytes that differ from a phrase byte only in bit 5, or by the high bit.
      "\x08", "\t", "\xA8", "\xE2", "b", "B", "\xC2", "\x02"};
  std::uniform_int_distribution<int> count(0, 24);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::string line;
  for (int n = count(random); n > 0; --n) line += kPieces[piece(random)];
  return line;
}

// The caseless tests answer as the tests on the upper-cased line would.
TEST(LineTextTest, AnswersAsTheUpperCasedLineDoes) {
  std::mt19937 random(4);
  const std::string_view phrases[] = {"BACK FROM DOS", "FROM DOS AT", ") AT ", "MINUTES USED",
                                      "(", "OPENED DOOR (", "DOOR (X", "B"};
  for (int i = 0; i < 20000; ++i) {
    std::string line = randomLine(random);
    std::string upper = upperCase(line);
    for (std::string_view phrase : phrases) {
      ASSERT_EQ(phrasePosition(line, phrase), positionOf(upper, phrase)) << line;
    }
    ASSERT_EQ(holdsDoorOpening(line), positionOf(upper, "OPENED DOOR (") != 0) << line;
  }
}

TEST(LineTextTest, StandsAloneWhenNoStartIsAnEnd) {
  const struct {
    std::string_view phrase;
    bool alone;
  } cases[] = {
      {"BACK FROM DOS", true}, {"FROM DOS AT", true}, {"X", true},  {"", true},
      {"AA", false},           {"ABCA", false},       {"ABAB", false}, {"DOS AT DOS", false},
  };
  for (const auto& c : cases) EXPECT_EQ(standsAlone(c.phrase), c.alone) << c.phrase;
}

// The search tried first at a likely place against the plain search: the
// phrase put at, before, after or around that place, whole or with a byte
// changed.
TEST(LineTextTest, SearchTriedAtAPlaceAgreesWithThePlainSearch) {
  std::mt19937 random(17);
  const std::string_view phrases[] = {"BACK FROM DOS", "MINUTES USED", "FROM DOS AT", "B"};
  std::uniform_int_distribution<int> changes(0, 2);
  for (int i = 0; i < 20000; ++i) {
    std::string line = randomLine(random);
    for (std::string_view phrase : phrases) {
      ASSERT_TRUE(standsAlone(phrase));
      std::size_t likely = std::uniform_int_distribution<std::size_t>(0, phrase.size() + 1)(random);
      std::string changed = line;
      for (int copies = changes(random); copies >= 0; --copies) {
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, likely + 2)(random);
        if (at <= changed.size()) changed.insert(at, phrase);
      }
      if (changes(random) == 0 && !changed.empty()) {
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, changed.size() - 1)(random);
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
      }
      ASSERT_EQ(phraseOffsetTriedAt(changed, likely, phrase), phraseOffset(changed, phrase))
          << phrase << " tried at " << likely << " in " << changed;
    }
  }
}

// The quick search, and its fallback for texts shorter than a vector,
// against the plain search of the upper-cased line: lines long and short,
// each with the phrase placed in it and one of its bytes changed in the ways
// that come closest (bit 5, the high bit, the next byte, any byte), or left
// whole.
TEST(LineTextTest, QuickSearchAgreesWithItsFallback) {
  std::mt19937 random(12);
  const std::string_view phrases[] = {"BACK FROM DOS", "FROM DOS AT", ") AT ", "MINUTES USED",
                                      "OPENED DOOR (", "(", "AZ", "CAF\xC9 \xDA\xE1 X"};
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> changes(0, 4);
  for (int i = 0; i < 5000; ++i) {
    std::string line = randomLine(random);
    for (std::string_view phrase : phrases) {
      std::string changed = line;
      std::uniform_int_distribution<std::size_t> place(0, changed.size());
      changed.insert(place(random), phrase);
      std::size_t at = std::uniform_int_distribution<std::size_t>(0, changed.size() - 1)(random);
      int change = changes(random);
      if (change == 1) changed[at] = static_cast<char>(changed[at] ^ 0x20);
      if (change == 2) changed[at] = static_cast<char>(changed[at] ^ 0x80);
      if (change == 3) changed[at] = static_cast<char>(changed[at] + 1);
      if (change == 4) changed[at] = static_cast<char>(byte(random));
      const std::string upper = upperCase(changed);
      ASSERT_EQ(phraseOffset(changed, phrase), upper.find(phrase)) << phrase << " in " << changed;
      // Every opening, as the plain search finds them one after another.
      std::vector<std::size_t> expected;
      for (std::size_t at = upper.find("OPENED DOOR ("); at != std::string::npos;
           at = upper.find("OPENED DOOR (", at + 1)) {
        expected.push_back(at);
      }
      std::vector<std::size_t> offsets;
      doorOpeningOffsets(changed, offsets);
      ASSERT_EQ(offsets, expected) << changed;
    }
  }
}

// Blocks of records, as the record lane searches them, against the search
// one place at a time and the plain search of the upper-cased block: an
// opening at every place around the 64- and 128-place steps of the quick
// search and its tail, whole or with one byte changed in the ways that come
// closest, and records pieced from randomLine, many openings among them.
TEST(LineTextTest, OpeningsInBlocksAgreeWithTheFallback) {
  auto plainOffsets = [](const std::string& text) {
    const std::string upper = upperCase(text);
    std::vector<std::size_t> offsets;
    for (std::size_t at = upper.find("OPENED DOOR ("); at != std::string::npos;
         at = upper.find("OPENED DOOR (", at + 1)) {
      offsets.push_back(at);
    }
    return offsets;
  };
  // Every quick search this machine runs, not only the widest.
  std::vector<OpeningSearch> searches;
  for (OpeningSearch search : {OpeningSearch::k32Places, OpeningSearch::k16Places,
                               OpeningSearch::kVectorExtension}) {
    if (canSearchOpeningsBy(search)) searches.push_back(search);
  }
  ASSERT_TRUE(canSearchOpeningsBy(OpeningSearch::kVectorExtension));
  auto expectAgreement = [&](const std::string& text, const std::string& what) {
    std::vector<std::size_t> quick;
    std::vector<std::size_t> fallback;
    doorOpeningOffsets(text, quick);
    doorOpeningOffsetsFallback(text, fallback);
    std::vector<std::size_t> expected = plainOffsets(text);
    ASSERT_EQ(fallback, expected) << what;
    ASSERT_EQ(quick, expected) << what;
    for (OpeningSearch search : searches) {
      doorOpeningOffsetsBy(search, text, quick);
      ASSERT_EQ(quick, expected) << what << ", search " << static_cast<int>(search);
    }
  };
  const std::string opening = "oPENED DOOR (";
  for (std::size_t size : {std::size_t{75}, std::size_t{76}, std::size_t{140}, std::size_t{203}, std::size_t{267}}) {
    for (std::size_t offset = 0; offset + opening.size() <= size; ++offset) {
      std::string text(size, 'o');
      text.replace(offset, opening.size(), opening);
      expectAgreement(text, "at " + std::to_string(offset) + " of " + std::to_string(size));
      for (std::size_t at = 0; at < opening.size(); ++at) {
        for (int change : {0x20, 0x80, 0x01}) {
          std::string changed = text;
          changed[offset + at] = static_cast<char>(changed[offset + at] ^ change);
          expectAgreement(changed, "byte " + std::to_string(at) + " changed at " + std::to_string(offset));
        }
      }
    }
  }
  std::mt19937 random(38);
  for (int round = 0; round < 200; ++round) {
    std::string block;
    while (block.size() < 4096) block += randomLine(random) + "\r\n";
    expectAgreement(block, "round " + std::to_string(round));
  }
}

// A kept text against its plain fallback and the string's upper-casing: every
// byte value in texts of every size up to past the room in place, from places
// near both ends of lines long and short, kept one after another in the same
// texts so that a longer earlier text shows through if its size is not kept.
TEST(KeptTextTest, QuickPathAgreesWithItsFallback) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> lineSize(0, 48);
  KeptText quick;
  KeptText plain;
  for (int i = 0; i < 20000; ++i) {
    std::string line(lineSize(random), ' ');
    for (char& c : line) c = static_cast<char>(byte(random));
    std::size_t start = std::uniform_int_distribution<std::size_t>(0, line.size())(random);
    std::size_t most = std::min(line.size() - start, KeptText::kInPlace + 4);
    std::size_t size = std::uniform_int_distribution<std::size_t>(0, most)(random);
    std::string_view text = std::string_view(line).substr(start, size);
    quick.assignUpperCased(line, text);
    plain.assignUpperCasedFallback(text);
    std::string expected;
    assignUpperCased(expected, text);
    ASSERT_EQ(std::string_view(quick), expected) << "size " << size << " from " << start << " of " << line.size();
    ASSERT_EQ(std::string_view(plain), expected) << "size " << size << " from " << start << " of " << line.size();
  }
  // A text taken from beyond a line's end is empty and lies nowhere.
  quick.assignUpperCased("DOOR", std::string_view());
  EXPECT_EQ(std::string_view(quick), "");
}

// Kept as they stand, short and long.
TEST(KeptTextTest, KeepsATextAsItStands) {
  KeptText kept;
  for (std::string_view text : {"mail", "a door name longer than the room in place", "", "x"}) {
    kept = text;
    EXPECT_EQ(std::string_view(kept), text);
  }
}

}  // namespace
}  // namespace venkalo
