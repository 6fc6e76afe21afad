/*
 * Runs tables of byte strings through the item reads of the channel table and compares what comes
 * back. A row is written to the file ITEMS, opened on channel 1 and read item by item; readAs
 * turns a value or a RunError into one string, so a failing read is just another expected result.
 * Reads of a row depend on one another: one that consumed too much or too little shows in the
 * next. Beside the values, the tests ask the channel what it noted on the way: cut text, the line
 * ends found, what ended an item, and bytes behind the end mark.
 */
#include "textio/file_channel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "textio/run_error.h"
#include "testing/channel_fixture.h"

namespace venkalo {
namespace {

using namespace std::string_literals;
using namespace test;

// Adds nothing to ChannelTest, from which `channels_` and `put` come, but a suite name for the
// tests here.
class ItemReaderTest : public test::ChannelTest {};

// The type a read asks for. Only kText goes through the text rules; kInteger and kSingle collect
// the same number text and differ in its conversion.
enum class Kind { kText, kInteger, kSingle };

// One read to make and what it must give. A failure shares the string with the values, so a row
// must not expect a text such as "!62" from the file itself: it could not be told from RunError
// 62.
struct Read {
  Kind kind;
  std::string value;  // the text, the number in decimal, or "!n" for RunError n
};

// Makes the next read on channel 1, which the caller must have opened. Only a RunError becomes a
// string; any other exception leaves the function and fails the test.
std::string readAs(ChannelTable& channels, Kind kind) {
  try {
    switch (kind) {
      case Kind::kText: return channels.readItem<std::string>(1);
      case Kind::kInteger: return std::to_string(channels.readItem<int16_t>(1));
      case Kind::kSingle: {
        char text[32];
        // Nine significant digits tell any two different floats apart, so a value that is off by
        // the last bit cannot pass; 2.5 still prints as "2.5" and 1E3 as "1000".
        std::snprintf(text, sizeof text, "%.9g", channels.readItem<float>(1));
        return text;
      }
    }
  } catch (const RunError& error) {
    return "!" + std::to_string(error.number());
  }
  // Reached only by a `kind` outside the enumeration, since the cases above return or throw.
  return "?";
}

Read T(std::string value) { return {Kind::kText, std::move(value)}; }
Read I(std::string value) { return {Kind::kInteger, std::move(value)}; }
Read S(std::string value) { return {Kind::kSingle, std::move(value)}; }

// A file's bytes and the reads made on it in order. The reads may stop before the end of the file;
// a closing "!62" also checks that nothing is left.
struct ItemCase {
  const char* what;
  std::string bytes;
  std::vector<Read> reads;
};

// Must stand before kItemCases, whose initializer copies it: namespace-scope objects of one source
// file are built in the order of their definitions.
const std::string kLong(300, 'Q');

// Bytes with a NUL inside need the s suffix, or the string would end at the first NUL; the literal
// split before a 2 keeps \0 from becoming the octal escape \02. For "A\n\r\rB" the LF is dropped
// and remembered, the first CR is dropped for it and clears that memory, so the second CR ends
// "A"; the B taken in search of an LF is given back and starts the next item.
const ItemCase kItemCases[] = {
    {"a record of five items, then the next line",
     "GAMES, 12 , 345 ,09-16-92,01-05-92\r\nNEXT\r\n",
     {T("GAMES"), I("12"), I("345"), T("09-16-92"), T("01-05-92"), T("NEXT"), T("!62")}},
    {"an empty line is an empty text", "\r\nX\r\n", {T(""), T("X"), T("!62")}},
    {"an empty line is a zero", "\r\n5\r\n", {I("0"), I("5"), I("!62")}},
    {"a half beyond eighteen digits goes to even", "2.500000000000000223\r\n", {I("2")}},
    {"a comma at the line end makes one more item", "A,\r\nB\r\n",
     {T("A"), T(""), T("B"), T("!62")}},
    {"blanks around a text", "  X  ,Y", {T("X"), T("Y"), T("!62")}},
    {"inner blanks stay, trailing blanks go", "A B  C  ,D", {T("A B  C"), T("D")}},
    {"a quoted comma; blanks after the quote and the comma consumed",
     "\"A,B\"  ,C\r\n", {T("A,B"), T("C"), T("!62")}},
    {"a quoted item runs over line ends", "\"A\r\nB\",C\r\n", {T("A\r\nB"), T("C")}},
    {"a quoted item ended by the end of the file", "\"AB", {T("AB"), T("!62")}},
    {"bytes after a closing quote begin the next item", "\"AB\"CD,E",
     {T("AB"), T("CD"), T("E"), T("!62")}},
    {"blanks before a quote are skipped", "  \"A \"", {T("A "), T("!62")}},
    {"a blank ends a number but not a text", "1 2\r\n1 2\r\n",
     {I("1"), I("2"), T("1 2"), T("!62")}},
    {"a tab stays inside a number", "1\t2\r\n", {I("12"), I("!62")}},
    {"a number ended by a blank leaves the next byte", "12 AB\r\n", {I("12"), T("AB")}},
    {"integer values", "12.5,13.5,abc,12abc,-7,40000\r\n",
     {I("12"), I("14"), I("0"), I("12"), I("-7"), I("!6"), I("!62")}},
    {"a quote is an ordinary byte of a number", "\"5\",6", {I("0"), I("6")}},
    {"single values", "2.5,1E3, .5,1\t2.5\r\n1e39",
     {S("2.5"), S("1000"), S("0.5"), S("12.5"), S("!6")}},
    {"a 300-byte item is read whole", kLong + ",Y", {T(kLong), T("Y")}},
    {"blanks up to the end fail a text", "   ", {T("!62")}},
    {"blanks up to the end fail a number", "   ", {I("!62")}},
    {"a last item without a line end", "A\r\nB", {T("A"), T("B"), T("!62")}},
    {"a CR without LF leaves the next byte", "A\rB", {T("A"), T("B"), T("!62")}},
    {"empty lines one after another", "\r\n\r\n", {T(""), T(""), T("!62")}},
    {"0x1A ends the file for good", "A\x1A,B\r\n", {T("A"), T("!62"), T("!62")}},
    {"NUL bytes vanish", "A\0B,1\0"
                         "2\r\n\0"s,
     {T("AB"), I("12"), T("!62")}},
    {"an LF is dropped from a text and kept in a number", "AB\nCD,1\n2\r\n",
     {T("ABCD"), I("12"), T("!62")}},
    {"a CR directly after an LF neither ends nor stays", "A\n\rB\r\nC",
     {T("AB"), T("C"), T("!62")}},
    {"a NUL between LF and CR changes nothing", "A\n\0\rB\r\nC"s, {T("AB"), T("C")}},
    {"a second CR after an LF ends the item", "A\n\r\rB", {T("A"), T("B"), T("!62")}},
    {"tabs and blanks at the start of a text go, tabs at the end stay",
     "\tX\r\n \t X \t,\t\t\r\n", {T("X"), T("X \t"), T(""), T("!62")}},
    {"a tab is not skipped before an item", " \t", {T(""), T("!62")}},
    {"an unquoted text whose first byte after tabs is a quote",
     "\t\"AB\"CD,E\r\n\t\"A B", {T("AB"), T("E"), T("A B"), T("!62")}},
    {"such a text ends at a comma, quote or not", "\t\"A,B\"", {T("A"), T("B\"")}},
};

TEST_F(ItemReaderTest, ReadItem) {
  for (const ItemCase& c : kItemCases) {
    put("ITEMS", c.bytes);
    channels_.openForInput(1, "ITEMS", Sharing::kShared);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      // An EXPECT lets the loop go on after a mismatch, so closeChannel is reached and the next
      // row can open channel 1 again.
      EXPECT_TRUE(sameBytes(readAs(channels_, c.reads[i].kind), c.reads[i].value))
          << c.what << ": read " << i + 1 << " of " << shown(c.bytes);
    }
    channels_.closeChannel(1);
  }
}

TEST_F(ItemReaderTest, ItemsAcrossBlockBoundaries) {
  // The blanks in front place the critical byte. In the first row kBlock - 7 blanks and the seven
  // bytes "AAAAA,\r" fill the block exactly, so the byte looked at after the CR, the X, is the
  // first of the next block and must still be given back. In the last row the memory of the LF has
  // to outlive the change of block, or the CR would end the item.
  const ItemCase cases[] = {
      {"a CR at the block end gives back the first byte of the next",
       std::string(kBlock - 7, ' ') + "AAAAA,\rX,Y", {T("AAAAA"), T(""), T("X"), T("Y")}},
      {"a number split by the boundary", std::string(kBlock - 2, ' ') + "123 ,4",
       {I("123"), I("4"), I("!62")}},
      {"a blank at the block end ends the number", std::string(kBlock - 3, ' ') + "12 X",
       {I("12"), T("X"), T("!62")}},
      {"an LF at the block end, a CR after it", std::string(kBlock - 6, ' ') + "BBBBB\n\rC\r\nD",
       {T("BBBBBC"), T("D")}},
  };
  for (const ItemCase& c : cases) {
    put("ITEMS", c.bytes);
    channels_.openForInput(1, "ITEMS", Sharing::kPlain);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      EXPECT_TRUE(sameBytes(readAs(channels_, c.reads[i].kind), c.reads[i].value))
          << c.what << ": read " << i + 1;
    }
    channels_.closeChannel(1);
  }
}

// An item's value keeps kLongestText bytes, counted after the bytes its
// rules drop; the rest of the item is read and dropped, and the channel
// notes the cut.
TEST_F(ChannelTest, ItemValuesKeepTheLongestText) {
  // Built from kLongestText so that the rows sit exactly on the limit whatever its value.
  const std::string longest(kLongestText, 'L');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Read> reads;
    // Whether the channel must have noted a cut. Blanks dropped behind a text are no cut: the item
    // keeps the 'L's and one blank, and later blanks leave beyond_.nonBlank false. With the
    // leading quote that spare byte goes to the quote, so a closing quote right after the longest
    // text is the first byte beyond, and is no cut either.
    bool cut;
  } cases[] = {
      {"a text of the longest length", longest + ",X", {T(longest), T("X")}, false},
      {"a longer text", longest + "LL,X", {T(longest), T("X")}, true},
      {"blanks in front and behind are not counted",
       std::string(40000, ' ') + "\t\t" + longest + std::string(40000, ' ') + "\r\nX",
       {T(longest), T("X")}, false},
      {"nor are NULs and LFs", longest.substr(1) + "\0\n\n\0L\r\nX"s, {T(longest), T("X")}, false},
      {"a blank inside counts", longest + " L,X", {T(longest), T("X")}, true},
      {"a quoted text of the longest length", "\"" + longest + "\",X", {T(longest), T("X")}, false},
      {"a longer quoted text", "\"" + longest + "Q\",X", {T(longest), T("X")}, true},
      {"a text after a leading quote", "\t\"" + longest + "\"REST,X", {T(longest), T("X")}, false},
      {"a longer text after a leading quote", "\t\"" + longest + "Q\",X", {T(longest), T("X")}, true},
      {"a leading quote and no closing one", "\t\"" + longest + ",X", {T(longest), T("X")}, false},
      {"a number's text of the longest length", std::string(kLongestText - 1, '0') + "7 ,X",
       {I("7"), T("X")}, false},
      {"a longer number's text: its value is read from what is kept",
       std::string(kLongestText, '0') + "7 ,X", {I("0"), T("X")}, true},
  };
  for (const Case& c : cases) {
    put("ITEMS", c.bytes);
    channels_.openForInput(1, "ITEMS", Sharing::kPlain);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      EXPECT_TRUE(sameBytes(readAs(channels_, c.reads[i].kind), c.reads[i].value))
          << c.what << ": read " << i + 1;
    }
    // Asked after the X has been read too, so a later item that fits must not clear the note.
    EXPECT_EQ(channels_.cutLongText(1), c.cut) << c.what;
    channels_.closeChannel(1);
  }
}

// A number item handed back with its text as the file has it: the value is
// that of a plain read, and the text is what was read for it.
TEST_F(ItemReaderTest, ReadItemWithItsText) {
  // The comma after 2.5 is consumed with its item, so the CR behind it ends an empty one: value 0,
  // text "". The blank ends -3 and leaves the 7 for a read of its own.
  put("ITEMS", "3abc, 2.5 ,\r\n-3 7\r\n1E39");
  const struct {
    float value;
    std::string text;
  } items[] = {{3, "3abc"}, {2.5f, "2.5"}, {0, ""}, {-3, "-3"}, {7, "7"}};
  channels_.openForInput(1, "ITEMS", Sharing::kShared);
  for (const auto& item : items) {
    // Filled beforehand so that a read which appends, or leaves the string alone for an empty
    // item, is caught.
    std::string text = "left over";
    EXPECT_EQ(channels_.readItem<float>(1, text), item.value) << item.text;
    EXPECT_EQ(text, item.text);
  }
  std::string text;
  // The text must be handed over before the conversion fails, or the caller could not tell which
  // item overflowed.
  EXPECT_EQ(errorOf([&] { channels_.readItem<int16_t>(1, text); }), kOverflow);
  EXPECT_EQ(text, "1E39");
  channels_.closeChannel(1);
}

// Items of files opened to be read with Unix line ends when they have them.
struct UnixCase {
  const char* what;
  std::string bytes;
  // What readsUnixLines must answer; false in the rows where the bytes are read as they stand,
  // with an LF dropped from a text.
  bool unixLines;
  std::vector<Read> reads;
};

// A line "X", then `bytes` with blanks in front (an item skips them), so
// that its byte at `at` stands at offset `offset` of the file.
std::string placed(const std::string& bytes, std::size_t at, std::size_t offset) {
  // The two bytes of "X\n" and the blanks come to offset - at, so bytes[at] lands on `offset`: for
  // at 1 and offset 10, seven blanks put the A at 9 and the CR at 10. `offset` must be at least at
  // + 2, or the unsigned count wraps round. The LF after X also lies at the front, where it is
  // found as the sign of Unix lines.
  return "X\n" + std::string(offset - at - 2, ' ') + bytes;
}

TEST_F(ItemReaderTest, ItemsOfAUnixTextFile) {
  // An LF within the first kUnixProbe bytes, with no CR among them, switches to Unix lines; what
  // comes later does not change that. So a CR placed at offset kUnixProbe is the first one that
  // does not count, and the rows after it check how stray CRs are then taken. With a NUL between
  // them, CR and LF are two line ends, which gives the empty item.
  const UnixCase cases[] = {
      {"LF line ends", "A, 1 , 2 ,d,e\nB\n", true,
       {T("A"), I("1"), I("2"), T("d"), T("e"), T("B"), T("!62")}},
      {"empty lines are empty items", "A\n\nB", true, {T("A"), T(""), T("B"), T("!62")}},
      {"the first byte an LF", "\nA\n", true, {T(""), T("A"), T("!62")}},
      {"an LF inside quotes reads as CR LF", "\"L\nF\",X\n", true, {T("L\r\nF"), T("X")}},
      {"after a quoted item an LF ends the line", "\"Q\"\nX\n", true, {T("Q"), T("X"), T("!62")}},
      {"a number ended by a blank, then the LF", "12 \n3\n", true, {I("12"), I("3"), I("!62")}},
      {"a CR in the first block: read as it stands", "A\nB\r\n", false, {T("AB"), T("!62")}},
      {"a CR behind a 0x1A counts", "A\nB\n\x1A\r", false, {T("AB"), T("!62")}},
      {"no LF in the first block: read as it stands",
       std::string(kUnixProbe, ' ') + "A\nB\n", false, {T("AB"), T("!62")}},
      {"an LF just past the first block is no sign", std::string(kUnixProbe, ' ') + "\nA", false,
       {T("A"), T("!62")}},
      {"a CR LF past the first block: the CR is dropped",
       placed("A\r\nB\nC", 1, kUnixProbe) + "\n", true,
       {T("X"), T("A"), T("B"), T("C"), T("!62")}},
      {"a lone CR past the first block ends an item", placed("A\rB\nC", 1, kUnixProbe), true,
       {T("X"), T("A"), T("B"), T("C"), T("!62")}},
      {"a CR at a block end, its LF starting the next", placed("A\r\nB\nC", 1, 2 * kBlock - 1),
       true, {T("X"), T("A"), T("B"), T("C")}},
      {"a lone CR at a block end gives back the next block's first byte",
       placed("A\rX,Y", 1, 2 * kBlock - 1), true, {T("X"), T("A"), T("X"), T("Y")}},
      {"a NUL between CR and LF keeps the CR", placed("A\r\0\nB"s, 1, kUnixProbe), true,
       {T("X"), T("A"), T(""), T("B"), T("!62")}},
  };
  for (const UnixCase& c : cases) {
    put("ITEMS", c.bytes);
    channels_.openForInput(1, "ITEMS", Sharing::kPlain, LineEnds::kUnixIfFound);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      EXPECT_TRUE(sameBytes(readAs(channels_, c.reads[i].kind), c.reads[i].value))
          << c.what << ": read " << i + 1;
    }
    EXPECT_EQ(channels_.readsUnixLines(1), c.unixLines) << c.what;
    channels_.closeChannel(1);
  }
}

TEST_F(ItemReaderTest, LineEndsFoundInTheFirstBlock) {
  struct Case {
    std::string bytes;
    bool unixLines;
    // In these rows true for a CR together with an LF that does not directly follow one. No row
    // expects both flags: a CR among the probed bytes rules out Unix lines.
    bool mixed;
  };
  const Case cases[] = {
      {"A\r\nB\r\n", false, false},
      {"A\nB\n", true, false},
      {"A\nB\r\n", false, true},
      {"A\rB\n", false, true},
      {"A\n\rB\r\n", false, true},
      {"A\rB\r", false, false},
      {"AB", false, false},
      {"", false, false},
      {std::string(kUnixProbe, ' ') + "\nA\r\n", false, false},
  };
  for (const Case& c : cases) {
    put("ITEMS", c.bytes);
    channels_.openForInput(1, "ITEMS", Sharing::kPlain, LineEnds::kUnixIfFound);
    // The value is of no interest; the read makes sure that the first bytes have been taken from
    // the file before the questions. For the empty file it gives "!62", which readAs has already
    // caught.
    readAs(channels_, Kind::kText);
    EXPECT_EQ(channels_.readsUnixLines(1), c.unixLines) << shown(c.bytes);
    EXPECT_EQ(channels_.mixesLineEnds(1), c.mixed) << shown(c.bytes);
    channels_.closeChannel(1);
  }
}

TEST_F(ItemReaderTest, LineEndsAsTheyStandUnlessAsked) {
  put("ITEMS", "A\nB\n");
  // Without the LineEnds argument the LFs are no line ends, even in a file that has no others:
  // both are dropped and the two lines run together as "AB".
  channels_.openForInput(1, "ITEMS", Sharing::kPlain);
  EXPECT_EQ(readAs(channels_, Kind::kText), "AB");
  EXPECT_FALSE(channels_.readsUnixLines(1));
}

// Pairs a read with the ItemEnd that the channel must report right after it.
struct ItemEndCase {
  const char* what;
  std::string bytes;
  std::vector<std::pair<Read, ItemEnd>> reads;
};

TEST_F(ItemReaderTest, WhatEndedEachItem) {
  // A number's end is noted while its bytes are collected, before they are converted, so 40000
  // fails with 6 and still reports its comma. A read that finds no item reports kEnd, because
  // collectItem sets that before it looks for the first byte.
  const ItemEndCase cases[] = {
      {"comma, line end, end of the file", "A,B\r\nC",
       {{T("A"), ItemEnd::kComma}, {T("B"), ItemEnd::kLine}, {T("C"), ItemEnd::kEnd}}},
      {"a CR alone is a line end", "A\rB\r", {{T("A"), ItemEnd::kLine}, {T("B"), ItemEnd::kLine}}},
      {"blanks, then a comma or a line end after a quoted item", "\"A\"  ,\"B\" \r\n",
       {{T("A"), ItemEnd::kComma}, {T("B"), ItemEnd::kLine}}},
      {"a byte after a quoted item", "\"A\"B,C", {{T("A"), ItemEnd::kOther}, {T("B"), ItemEnd::kComma}}},
      {"a lone LF after a quoted item", "\"A\"\nB", {{T("A"), ItemEnd::kOther}, {T("B"), ItemEnd::kEnd}}},
      {"a number ended by a blank", "12 X\r\n3 ,4 \r\n5 ",
       {{I("12"), ItemEnd::kOther}, {T("X"), ItemEnd::kLine}, {I("3"), ItemEnd::kComma},
        {I("4"), ItemEnd::kLine}, {I("5"), ItemEnd::kEnd}}},
      {"a number out of range has read its end", "40000 ,3.5% \r\n1E2%",
       {{I("!6"), ItemEnd::kComma}, {I("!13"), ItemEnd::kLine}, {I("!13"), ItemEnd::kEnd}}},
      {"0x1A ends the file", "A\x1A,B", {{T("A"), ItemEnd::kEnd}, {T("!62"), ItemEnd::kEnd}}},
  };
  for (const ItemEndCase& c : cases) {
    put("ITEMS", c.bytes);
    channels_.openForInput(1, "ITEMS", Sharing::kPlain);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      EXPECT_EQ(readAs(channels_, c.reads[i].first.kind), c.reads[i].first.value)
          << c.what << ": read " << i + 1;
      // Has to be asked between the reads, as the next one overwrites the answer.
      EXPECT_EQ(channels_.itemEnd(1), c.reads[i].second) << c.what << ": read " << i + 1;
    }
    channels_.closeChannel(1);
  }
}

TEST_F(ItemReaderTest, BytesBehindTheEndMark) {
  // The mark itself does not count, but a second 0x1A behind it does. In the last two rows the
  // mark is the last byte of a block, so the answer depends on what the next block brings.
  const std::pair<std::string, bool> cases[] = {
      {"A\r\n", false},
      {"A\r\n\x1A", false},
      {"A\r\n\x1A\r\n", true},
      {"A\r\n\x1A\x1A", true},
      {std::string(kBlock - 1, ' ') + "\x1A", false},
      {std::string(kBlock - 1, ' ') + "\x1AX", true},
  };
  for (const auto& [bytes, behind] : cases) {
    put("ITEMS", bytes);
    channels_.openForInput(1, "ITEMS", Sharing::kPlain);
    // Holds for the rows with bytes behind the mark too: nothing has been read yet, so the mark
    // has not been met.
    EXPECT_FALSE(channels_.bytesFollowEndMark(1));
    // Reads on until the end of the file fails a read, which is when the mark, if there is one,
    // has been reached; the row of blanks gets there with its first read.
    while (readAs(channels_, Kind::kText) != "!62") {
    }
    EXPECT_EQ(channels_.bytesFollowEndMark(1), behind) << shown(bytes);
    channels_.closeChannel(1);
  }
}

}  // namespace
}  // namespace venkalo
