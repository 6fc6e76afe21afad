#include "textio/file_channel.h"
#include "textio/file_system.h"
#include "textio/open_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "textio/run_error.h"
#include "testing/scratch_directory.h"
#include "testing/reference_text.h"

namespace venkalo {
namespace {

using namespace std::string_literals;

constexpr std::size_t kBlock = ChannelTable::kBlockSize;

// Control bytes made visible in failure messages.
std::string shown(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    text += c < 0x20 ? hex : std::string(1, static_cast<char>(c));
  }
  if (text.size() > 120) text = text.substr(0, 120) + "...";
  return text + " (" + std::to_string(bytes.size()) + " bytes)";
}

::testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << shown(got) << ", want " << shown(want);
}

// The error number that `operation` raises, 0 when it raises none.
int errorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& error) {
    return error.number();
  }
  return 0;
}

// The exit status of a child that was to run unprivileged and could not.
constexpr int kStillPrivileged = 99;

// Runs `body` in a child process (unprivileged when asked and run as root,
// with its file size limited to `sizeLimit` bytes when that is not 0) and
// gives its exit status, or -1 when it did not exit.
int inChild(const std::function<int()>& body, bool unprivileged, rlim_t sizeLimit = 0) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(kStillPrivileged);
    }
    if (sizeLimit != 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{sizeLimit, sizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(98);
    }
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ChannelTest : public ::testing::Test {
 protected:
  static void put(const std::string& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static void append(const std::string& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary | std::ios::app) << bytes;
  }
  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static mode_t modeOf(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  // The names in `directory`, sorted: shows a stray new file.
  static std::vector<std::string> entries(const std::string& directory = ".") {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    while (const dirent* entry = dir ? readdir(dir) : nullptr) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    if (dir) closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  test::ScratchDirectory scratch_;
  const std::string dir_ = scratch_.path().string();
  ChannelTable channels_;
};

// ---- Items ----------------------------------------------------------------

enum class Kind { kText, kInteger, kSingle };

struct Read {
  Kind kind;
  std::string value;  // the text, the number in decimal, or "!n" for RunError n
};

std::string readAs(ChannelTable& channels, Kind kind) {
  try {
    switch (kind) {
      case Kind::kText: return channels.readItem<std::string>(1);
      case Kind::kInteger: return std::to_string(channels.readItem<int16_t>(1));
      case Kind::kSingle: {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", channels.readItem<float>(1));
        return text;
      }
    }
  } catch (const RunError& error) {
    return "!" + std::to_string(error.number());
  }
  return "?";
}

Read T(std::string value) { return {Kind::kText, std::move(value)}; }
Read I(std::string value) { return {Kind::kInteger, std::move(value)}; }
Read S(std::string value) { return {Kind::kSingle, std::move(value)}; }

struct ItemCase {
  const char* what;
  std::string bytes;
  std::vector<Read> reads;
};

const std::string kLong(300, 'Q');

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

TEST_F(ChannelTest, ReadItem) {
  for (const ItemCase& c : kItemCases) {
    put("ITEMS", c.bytes);
    channels_.openForInput(1, "ITEMS", Sharing::kShared);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      EXPECT_TRUE(sameBytes(readAs(channels_, c.reads[i].kind), c.reads[i].value))
          << c.what << ": read " << i + 1 << " of " << shown(c.bytes);
    }
    channels_.closeChannel(1);
  }
}

TEST_F(ChannelTest, ItemsAcrossBlockBoundaries) {
  const ItemCase cases[] = {
      {"a CR at the block end gives back the first byte of the next",
       std::string(kBlock - 2, 'A') + ",\rX,Y", {T(std::string(kBlock - 2, 'A')), T(""), T("X"), T("Y")}},
      {"a number split by the boundary", std::string(kBlock - 2, ' ') + "123 ,4",
       {I("123"), I("4"), I("!62")}},
      {"a blank at the block end ends the number", std::string(kBlock - 3, ' ') + "12 X",
       {I("12"), T("X"), T("!62")}},
      {"an LF at the block end, a CR after it", std::string(kBlock - 1, 'B') + "\n\rC\r\nD",
       {T(std::string(kBlock - 1, 'B') + "C"), T("D")}},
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

// ---- Lines ----------------------------------------------------------------

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;  // then a read fails with 62
};

const LineCase kLineCases[] = {
    {"CR LF ends a line", "A\r\nB\r\n", {"A", "B"}},
    {"nothing is trimmed or taken apart", "  A,\"B\" \tC  \r\n", {"  A,\"B\" \tC  "}},
    {"LF-only line ends stay in the line", "A\nB\nC\rD", {"A\nB\nC", "D"}},
    {"a CR directly after LFs stays", "A\n\rB\rC", {"A\n\rB", "C"}},
    {"a NUL between LF and CR changes nothing", "A\n\0\rB\rC"s, {"A\n\rB", "C"}},
    {"a second CR after an LF ends the line", "A\n\r\rB", {"A\n\r", "B"}},
    {"a CR alone ends the line", "A\rB", {"A", "B"}},
    {"empty lines", "A\r\n\r\n\r\nB", {"A", "", "", "B"}},
    {"a CR as the last byte", "\r", {""}},
    {"a last line without CR LF", "A\r\nLAST", {"A", "LAST"}},
    {"blanks up to the end are a line", "   ", {"   "}},
    {"NUL bytes vanish", "A\0B\r\n\0\0"s, {"AB"}},
    {"only NUL bytes are no line", "\0\0"s, {}},
    {"0x1A ends the file", "A\r\nB\x1A" "C\r\nD", {"A", "B"}},
    {"0x1A at the start of a line", "A\r\n\x1A", {"A"}},
    {"an empty file", "", {}},
    {"a CR at the block end, its LF in the next block",
     std::string(kBlock - 1, 'L') + "\r\nNEXT", {std::string(kBlock - 1, 'L'), "NEXT"}},
    {"a short line whose CR ends the block, its LF in the next",
     "A\r\n" + std::string(kBlock - 4, 'L') + "\r\nNEXT\r\n", {"A", std::string(kBlock - 4, 'L'), "NEXT"}},
    {"a short line whose CR ends the block, no LF after it",
     "A\r\n" + std::string(kBlock - 4, 'L') + "\rNEXT\r\n", {"A", std::string(kBlock - 4, 'L'), "NEXT"}},
    {"an LF at the block end, a CR in the next block",
     std::string(kBlock - 1, 'L') + "\n\rZ\r\n", {std::string(kBlock - 1, 'L') + "\n\rZ"}},
    {"a line longer than three blocks",
     std::string(3 * kBlock + 17, 'W') + "\r\nEND\r\n", {std::string(3 * kBlock + 17, 'W'), "END"}},
    {"code page 437 bytes around the line ends", "\xC9\xCD\xBB\xFF\x80\x9A\r\n\xB3 \xB3\r\n",
     {"\xC9\xCD\xBB\xFF\x80\x9A", "\xB3 \xB3"}},
    {"control bytes that need no care, at a word's edge", "ABCDEFG\tH\x1B\x01\x19\r\n",
     {"ABCDEFG\tH\x1B\x01\x19"}},
};

// `count` lines of `length` bytes each, ended by CR LF, as in a log of
// fixed-length records.
std::string records(int count, std::size_t length) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string(length, 'r') + "\r\n";
  return bytes;
}

std::vector<std::string> recordLines(int count, std::size_t length) {
  return std::vector<std::string>(static_cast<std::size_t>(count), std::string(length, 'r'));
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Lines of one length are taken without a search once two have been read;
// a line among them that breaks the pattern must still read by the rules.
const LineCase kRecordCases[] = {
    {"records only", records(40, 8), recordLines(40, 8)},
    {"empty records", records(40, 0), recordLines(40, 0)},
    {"a record with an LF before its CR goes on over the next",
     records(5, 8) + "rrrrrrr\n\r\n" + records(5, 8),
     recordLines(5, 8) + std::vector<std::string>{"rrrrrrr\n\r\nrrrrrrrr"} + recordLines(4, 8)},
    {"a record with a CR inside", records(5, 8) + "rrr\rrrrr\r\n" + records(5, 8),
     recordLines(5, 8) + std::vector<std::string>{"rrr", "rrrr"} + recordLines(5, 8)},
    // The run starts after two lines, at byte 20; its second piece of 240
    // bytes starts with the first byte of line 26.
    {"a record that starts with a CR where a counted piece starts",
     records(26, 8) + "\rrrrrrrr\r\n" + records(30, 8),
     recordLines(26, 8) + std::vector<std::string>{"", "rrrrrrr"} + recordLines(30, 8)},
    {"a record ended by a CR alone", records(5, 8) + "rrrrrrrr\r" + records(5, 8),
     recordLines(11, 8)},
    {"a record of another length", records(5, 8) + "rrrrrrrrr\r\n" + records(5, 8),
     recordLines(5, 8) + recordLines(1, 9) + recordLines(5, 8)},
};

TEST_F(ChannelTest, ReadLine) {
  std::vector<LineCase> cases(std::begin(kLineCases), std::end(kLineCases));
  cases.insert(cases.end(), std::begin(kRecordCases), std::end(kRecordCases));
  for (const LineCase& c : cases) {
    put("LOG", c.bytes);
    channels_.openForInput(1, "LOG", Sharing::kShared);
    std::string line = "before";
    for (const std::string& expected : c.lines) {
      channels_.readLine(1, line);
      EXPECT_TRUE(sameBytes(line, expected)) << c.what;
    }
    std::string kept = line;
    EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd) << c.what;
    EXPECT_TRUE(sameBytes(line, kept)) << c.what << ": the failed read changed the line";
    channels_.closeChannel(1);
  }
}

// An item read between lines leaves the rest of its line to the next read.
TEST_F(ChannelTest, ItemsBetweenRecordLines) {
  put("LOG", records(4, 8) + "AB,CDEFG\r\n" + records(4, 8));
  channels_.openForInput(1, "LOG", Sharing::kPlain);
  std::string line;
  for (int i = 0; i < 4; ++i) channels_.readLine(1, line);
  EXPECT_EQ(channels_.readItem<std::string>(1), "AB");
  channels_.readLine(1, line);
  EXPECT_TRUE(sameBytes(line, "CDEFG"));
  channels_.readLine(1, line);
  EXPECT_TRUE(sameBytes(line, "rrrrrrrr"));
  channels_.closeChannel(1);
}

TEST_F(ChannelTest, ReadLineFromEveryOffsetOfAWord) {
  // Each byte that needs care at each position of an eight-byte word.
  for (char control : {'\r', '\n', '\0', '\x1A'}) {
    for (std::size_t at = control == '\x1A' ? 1 : 0; at < 16; ++at) {
      std::string bytes = std::string(at, 'x') + control + "yz\r\n";
      put("LOG", bytes);
      channels_.openForInput(1, "LOG", Sharing::kPlain);
      std::string line;
      channels_.readLine(1, line);
      std::string expected = std::string(at, 'x');
      if (control == '\n') expected += "\nyz";
      if (control == '\0') expected += "yz";
      EXPECT_TRUE(sameBytes(line, expected)) << shown(bytes);
      channels_.closeChannel(1);
    }
  }
}

// The lines of `bytes` by the line rules, taken one byte at a time: NUL
// vanishes, 0x1A ends the file, a CR ends a line unless it directly follows
// LFs, and an LF directly after the ending CR goes with it.
std::vector<std::string> linesByTheRules(const std::string& bytes) {
  const std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
  std::size_t at = 0;
  auto take = [&]() -> int {
    while (at < end) {
      char c = bytes[at++];
      if (c != '\0') return static_cast<unsigned char>(c);
    }
    return -1;
  };
  std::vector<std::string> lines;
  for (int c = take(); c != -1; c = take()) {
    std::string line;
    bool afterLf = false;
    for (; c != -1 && !(c == '\r' && !afterLf); c = take()) {
      line += static_cast<char>(c);
      afterLf = c == '\n';
    }
    std::size_t before = at;
    if (c == '\r' && take() != '\n') at = before;
    lines.push_back(line);
  }
  return lines;
}

// Blocks of plain CR LF lines and blocks spoilt by bytes that need care, with
// lines across block ends and at times a 0x1A. The lines are of random
// length, some longer than a block, or all of one length as in a log of
// fixed-length records, whose spoilt lines then keep that length.
std::string mixedLog(std::mt19937& random, bool fixedLength) {
  static const std::string kSpoilers[] = {"\n", "\r", "\0"s, "\n\r", "\r\r", "\n\0\r"s};
  std::uniform_int_distribution<int> length(0, 90);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<std::size_t> spoiler(0, std::size(kSpoilers) - 1);
  const auto oneLength = static_cast<std::size_t>(length(random));
  std::string bytes;
  bool spoilt = false;
  for (std::size_t block = 0; bytes.size() < 6 * kBlock;) {
    if (bytes.size() / kBlock != block) {
      block = bytes.size() / kBlock;
      spoilt = percent(random) < 50;
    }
    int n = percent(random) == 0 ? static_cast<int>(kBlock) + length(random) : length(random);
    std::string line(fixedLength ? oneLength : static_cast<std::size_t>(n), 'x');
    const std::string& spoiling = kSpoilers[spoiler(random)];
    if (spoilt && percent(random) < 2 && fixedLength && !line.empty()) {
      line[static_cast<std::size_t>(n) % line.size()] = spoiling[0];
    } else if (spoilt && percent(random) < 2 && !fixedLength) {
      line += spoiling;
    }
    if (!fixedLength) line.append(static_cast<std::size_t>(length(random) % 4), 'y');
    bytes += line + (spoilt && percent(random) < 3 ? "\r" : "\r\n");
  }
  std::uniform_int_distribution<std::size_t> lastBlocks(4 * kBlock, bytes.size());
  if (percent(random) < 30) bytes.insert(lastBlocks(random), "\x1A");
  return bytes;
}

// How a reader takes its lines: read only; viewed in the block when it can
// be; or, first of all, as runs of records taken at once.
enum class Taking { kRead, kViewed, kRecords };

// A reader that takes lines one way and counts those not read.
class Reader {
 public:
  Reader(ChannelTable& channels, Taking taking) : channels_(channels), taking_(taking) {}

  std::string next() {
    if (records_.empty() && taking_ == Taking::kRecords) {
      channels_.viewRecords(1, records_, length_);
    }
    if (!records_.empty()) {
      ++notRead_;
      std::string line(records_.substr(0, length_));
      EXPECT_EQ(records_.substr(length_, 2), "\r\n");
      records_.remove_prefix(length_ + 2);
      return line;
    }
    std::string_view inBlock;
    if (taking_ != Taking::kRead && channels_.viewLine(1, inBlock)) {
      ++notRead_;
      return std::string(inBlock);
    }
    std::string line;
    channels_.readLine(1, line);
    return line;
  }
  int notRead() const { return notRead_; }

 private:
  ChannelTable& channels_;
  Taking taking_;
  std::string_view records_;
  std::size_t length_ = 0;
  int notRead_ = 0;
};

// Lines taken straight from the block, copied, viewed or as records, must be
// the lines that the rules give.
TEST_F(ChannelTest, LinesAgreeWithTheRulesOnMixedBlocks) {
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    std::string bytes = mixedLog(random, round % 2 == 1);
    put("LOG", bytes);
    std::vector<std::string> expected = linesByTheRules(bytes);
    for (Taking taking : {Taking::kRead, Taking::kViewed, Taking::kRecords}) {
      channels_.openForInput(1, "LOG", Sharing::kShared);
      Reader reader(channels_, taking);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(sameBytes(reader.next(), expected[i]))
            << "round " << round << ", line " << i << ", taking " << static_cast<int>(taking);
      }
      EXPECT_EQ(errorOf([&] { reader.next(); }), kInputPastEnd);
      EXPECT_EQ(reader.notRead() > 0, taking != Taking::kRead) << "round " << round;
      channels_.closeChannel(1);
    }
  }
}

// Records are taken up to the first line that breaks them; what follows is
// taken as the rules give it.
TEST_F(ChannelTest, ViewRecordsStopsWhereTheRecordsEnd) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::size_t> takes;  // the lines in each take of records, 0: refused
  } cases[] = {
      {"one run after the first line", "HEAD\r\n" + records(9, 6), {0, 9}},
      {"a run broken by a longer line", "HEAD\r\n" + records(4, 6) + "rrrrrrr\r\n" + records(3, 6),
       {0, 4, 1, 3}},
      {"a line ended by a CR alone is no record", "HEAD\r\n" + records(2, 6) + "rrrrrr\r" + records(2, 6),
       {0, 2, 0, 2}},
      {"a block with a NUL gives none", "HEAD\r\n" + records(3, 6) + "\0"s, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    put("LOG", c.bytes);
    channels_.openForInput(1, "LOG", Sharing::kPlain);
    std::vector<std::string> expected = linesByTheRules(c.bytes);
    std::size_t line = 0;
    for (std::size_t take : c.takes) {
      std::string_view records;
      std::size_t length = 0;
      bool taken = channels_.viewRecords(1, records, length);
      ASSERT_EQ(taken, take > 0) << c.what << ": take at line " << line;
      if (!taken) {
        std::string read;
        channels_.readLine(1, read);
        EXPECT_TRUE(sameBytes(read, expected[line++])) << c.what;
        continue;
      }
      EXPECT_EQ(records.size(), take * (length + 2)) << c.what << ": take at line " << line;
      for (; !records.empty(); records.remove_prefix(length + 2)) {
        EXPECT_TRUE(sameBytes(std::string(records.substr(0, length)), expected[line++])) << c.what;
      }
    }
    EXPECT_EQ(line, expected.size()) << c.what;
    channels_.closeChannel(1);
  }
}

// A view is given only for a line that needs no byte rule, and never reads
// a block: where it cannot be given, nothing is taken.
TEST_F(ChannelTest, ViewLineLeavesWhatItCannotView) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<bool> viewed;  // for each line, read after a refused view
  } cases[] = {
      {"the first line of a block is read", "A\r\nB\r\n", {false, true}},
      {"a line without its line end in the block", "A\r\nB", {false, false}},
      {"a CR as the last byte of the block", "A\r\nB\r", {false, false}},
      {"a CR after an LF", "A\r\nB\n\rC\r\nD\r\n", {false, false, true}},
      {"a NUL anywhere in the block", "A\r\nB\r\nC\0\r\n"s, {false, false, false}},
      {"LFs inside a line", "A\r\nB\nC\r\nD\r\n", {false, true, true}},
  };
  for (const auto& c : cases) {
    put("LOG", c.bytes);
    channels_.openForInput(1, "LOG", Sharing::kPlain);
    std::vector<std::string> expected = linesByTheRules(c.bytes);
    ASSERT_EQ(expected.size(), c.viewed.size()) << c.what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      std::string_view inBlock;
      bool viewed = channels_.viewLine(1, inBlock);
      EXPECT_EQ(viewed, c.viewed[i]) << c.what << ": line " << i;
      std::string line(inBlock);
      if (!viewed) channels_.readLine(1, line);
      EXPECT_TRUE(sameBytes(line, expected[i])) << c.what << ": line " << i;
    }
    channels_.closeChannel(1);
  }
}

TEST_F(ChannelTest, EndReachedStaysEvenWhenTheFileGrows) {
  put("LOG", "A\r\n");
  channels_.openForInput(1, "LOG", Sharing::kShared);
  std::string line;
  channels_.readLine(1, line);
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd);
  append("LOG", "B\r\n");
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd);
  EXPECT_EQ(errorOf([&] { channels_.readItem<std::string>(1); }), kInputPastEnd);
  EXPECT_EQ(line, "A");
}

TEST_F(ChannelTest, GrowthBeforeTheEndIsSeen) {
  put("LOG", "A\r\n");
  channels_.openForInput(1, "LOG", Sharing::kShared);
  append("LOG", "B\r\n");
  std::string line;
  channels_.readLine(1, line);
  channels_.readLine(1, line);
  EXPECT_EQ(line, "B");
}

// ---- Opening ----------------------------------------------------------------

TEST_F(ChannelTest, NamesMatchIgnoringCaseWithBackslashes) {
  put("venkalo.cfg", "CONFIG\r\n");
  ASSERT_EQ(mkdir("Logs", 0755), 0);
  put("Logs/caller1", "LOG LINE\r\n");
  std::string line;
  channels_.openForInput(1, "VENKALO.CFG", Sharing::kPlain);
  EXPECT_EQ(channels_.readItem<std::string>(1), "CONFIG");
  channels_.closeChannel(1);
  channels_.openForInput(1, "C:LOGS\\CALLER1", Sharing::kShared);
  channels_.readLine(1, line);
  EXPECT_EQ(line, "LOG LINE");
  channels_.closeChannel(1);
  channels_.openForInput(1, dir_ + "\\LOGS\\Caller1", Sharing::kShared);
  channels_.readLine(1, line);
  EXPECT_EQ(line, "LOG LINE");
}

TEST_F(ChannelTest, OpenForInputFailures) {
  put("present", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  struct Case {
    std::string name;
    int number;
  };
  const Case cases[] = {
      {"MISSING", kFileNotFound},
      {"DANGLING", kFileNotFound},
      {"NODIR\\CALLER1", kPathNotFound},
      {"FOLDER\\NODIR\\CALLER1", kPathNotFound},
      {"PRESENT\\CALLER1", kPathNotFound},
      {"FOLDER", kPathFileAccessError},
      {"PIPE", kPathFileAccessError},  // without a writer: must not block
      {"/dev/null", kPathFileAccessError},
      {"CALLER*", kBadFileName},
      {"CALLER?", kBadFileName},
      {"A|B", kBadFileName},
      {"", kBadFileName},
      {std::string(300, 'N'), kBadFileName},
  };
  alarm(20);  // a blocking open ends the test program instead of hanging it
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf([&] { channels_.openForInput(1, c.name, Sharing::kShared); }), c.number)
        << shown(c.name);
    channels_.closeChannel(1);
  }
  alarm(0);
}

// The descriptors this process has open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A file refused after it was opened is closed again.
TEST_F(ChannelTest, ARefusedLogKeepsNoDescriptor) {
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  ASSERT_EQ(mkfifo("PIPE", 0644), 0);
  for (const char* name : {"FOLDER", "PIPE"}) {
    std::size_t before = openDescriptors();
    EXPECT_EQ(errorOf([&] { channels_.openForInput(1, name, Sharing::kShared); }),
              kPathFileAccessError) << name;
    EXPECT_EQ(openDescriptors(), before) << name;
  }
}

TEST_F(ChannelTest, FailedOpenLeavesTheChannelClosed) {
  put("present", "P\r\n");
  EXPECT_EQ(errorOf([&] { channels_.openForInput(7, "MISSING", Sharing::kPlain); }), kFileNotFound);
  std::string line;
  EXPECT_EQ(errorOf([&] { channels_.readLine(7, line); }), kIllegalFunctionCall);
  channels_.openForInput(7, "PRESENT", Sharing::kPlain);
  EXPECT_EQ(channels_.readItem<std::string>(7), "P");
}

TEST_F(ChannelTest, AChannelOpenAlreadyOrAFileOpenElsewhere) {
  put("data", "D\r\n");
  channels_.openForInput(1, "DATA", Sharing::kShared);
  EXPECT_EQ(errorOf([&] { channels_.openForInput(1, "DATA", Sharing::kShared); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { channels_.openForOutput(1, "OTHER"); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { channels_.openForOutput(2, "data"); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { channels_.openForReplace(2, "Data"); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { channels_.openForOutput(1, "A*"); }), kBadFileName);  // 64 first
  channels_.openForInput(2, "DATA", Sharing::kShared);  // reading twice is allowed
  EXPECT_EQ(channels_.readItem<std::string>(1), "D");
  EXPECT_EQ(contents("data"), "D\r\n");
}

TEST_F(ChannelTest, ChannelNumberAndDirectionMisuse) {
  put("in", "I\r\n");
  channels_.openForInput(1, "IN", Sharing::kPlain);
  channels_.openForOutput(2, "OUT");
  std::string line;
  const std::function<void()> misuses[] = {
      [&] { channels_.openForInput(0, "IN", Sharing::kPlain); },
      [&] { channels_.openForOutput(256, "X"); },
      [&] { channels_.readLine(3, line); },
      [&] { channels_.readItem<int16_t>(-1); },
      [&] { channels_.closeChannel(256); },
      [&] { channels_.writeText(1, "X"); },
      [&] { channels_.endLine(1); },
      [&] { channels_.readLine(2, line); },
      [&] { channels_.readItem<float>(2); },
  };
  for (const auto& misuse : misuses) EXPECT_EQ(errorOf(misuse), kIllegalFunctionCall);
  EXPECT_EQ(channels_.readItem<std::string>(1), "I");
}

TEST_F(ChannelTest, UnreadableFileGives75) {
  put("secret", "S");
  ASSERT_EQ(chmod("secret", 0), 0);
  ASSERT_EQ(chmod(".", 0755), 0);
  int status = inChild([] {
    ChannelTable channels;
    return errorOf([&] { channels.openForInput(1, "SECRET", Sharing::kPlain); });
  }, true);
  if (status == kStillPrivileged) GTEST_SKIP() << "root cannot switch to user 65534 here";
  EXPECT_EQ(status, kPathFileAccessError);
}

// ---- Writing and closing ---------------------------------------------------

TEST_F(ChannelTest, WritesBytesAsGiven) {
  channels_.openForOutput(1, "OUT");
  channels_.writeText(1, "GAMES,");
  channels_.writeInteger(1, 12);
  channels_.writeText(1, ",");
  channels_.writeInteger(1, -7);
  channels_.writeText(1, ",");
  channels_.writeInteger(1, 0);
  channels_.writeInteger(1, -32768);
  channels_.endLine(1);
  channels_.writeText(1, "\"Q\"\0\x1A\xFF"s);
  channels_.closeChannel(1);
  EXPECT_EQ(contents("OUT"), "GAMES, 12 ,-7 , 0 -32768 \r\n\"Q\"\0\x1A\xFF"s);
}

TEST_F(ChannelTest, WritesMoreThanABlock) {
  std::string expected;
  channels_.openForOutput(1, "OUT");
  for (std::size_t size : {std::size_t{1}, kBlock - 2, std::size_t{5}, 2 * kBlock + 3, kBlock}) {
    std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    channels_.writeText(1, piece);
    expected += piece;
  }
  channels_.closeChannel(1);
  EXPECT_TRUE(sameBytes(contents("OUT"), expected));
}

TEST_F(ChannelTest, OutputEmptiesTheOldFile) {
  put("empty.dat", "OLD CONTENT\r\n");
  channels_.openForOutput(1, "EMPTY.DAT");
  channels_.closeChannel(1);
  EXPECT_EQ(contents("empty.dat"), "");

  put("short.dat", std::string(kBlock + 100, 'o'));
  channels_.openForOutput(1, "SHORT.DAT");
  channels_.writeText(1, "NEW");
  channels_.closeChannel(1);
  EXPECT_EQ(contents("short.dat"), "NEW");

  channels_.openForOutput(1, "NEW.DAT");  // created in the spelling given
  channels_.closeChannel(1);
  EXPECT_EQ(entries(), (std::vector<std::string>{"NEW.DAT", "empty.dat", "short.dat"}));
}

TEST_F(ChannelTest, OutputRefusesWhatIsNotAFile) {
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  alarm(20);
  for (const char* name : {"FOLDER", "PIPE", "/dev/full", "NODIR\\OUT"}) {
    int expected = name[0] == 'N' ? kPathNotFound : kPathFileAccessError;
    EXPECT_EQ(errorOf([&] { channels_.openForOutput(1, name); }), expected) << name;
  }
  alarm(0);
}

TEST_F(ChannelTest, CloseOnAClosedChannelDoesNothing) {
  EXPECT_EQ(errorOf([&] { channels_.closeChannel(1); }), 0);
  channels_.openForOutput(1, "OUT");
  channels_.writeText(1, "X");
  channels_.closeChannel(1);
  EXPECT_EQ(errorOf([&] { channels_.closeChannel(1); }), 0);
  EXPECT_EQ(contents("OUT"), "X");
  // Opened again, the other way.
  channels_.openForInput(1, "OUT", Sharing::kPlain);
  EXPECT_EQ(channels_.readItem<std::string>(1), "X");
}

TEST_F(ChannelTest, CloseAllChannelsClosesAndFlushesEvery) {
  put("in", "I");
  put("VENKALO.DAT", "OLD");
  channels_.openForOutput(1, "ONE");
  channels_.openForOutput(255, "LAST");
  channels_.openForInput(3, "IN", Sharing::kPlain);
  channels_.openForReplace(4, "VENKALO.DAT");
  channels_.writeText(1, "1");
  channels_.writeText(255, "255");
  channels_.writeText(4, "NEW");
  channels_.closeAllChannels();
  EXPECT_EQ(contents("ONE"), "1");
  EXPECT_EQ(contents("LAST"), "255");
  EXPECT_EQ(contents("VENKALO.DAT"), "NEW");
  for (int channel : {1, 3, 4, 255}) {
    EXPECT_EQ(errorOf([&] { channels_.openForInput(channel, "IN", Sharing::kPlain); }), 0);
  }
}

// With the file size limited, a transfer stores fewer bytes than given.
TEST_F(ChannelTest, ShortWriteClosesTheChannelWith61) {
  int status = inChild([] {
    ChannelTable channels;
    channels.openForOutput(1, "OUT");
    int number = errorOf([&] { channels.writeText(1, std::string(kBlock + 1, 'x')); });
    bool closed = errorOf([&] { channels.openForOutput(1, "OTHER"); }) == 0;
    return closed ? number : 1;
  }, false, 4096);
  EXPECT_EQ(status, kDiskFull);
  EXPECT_EQ(contents("OUT").size(), 4096u);
}

TEST_F(ChannelTest, FailedCloseStillClosesAndCloseAllGoesOn) {
  int status = inChild([] {
    ChannelTable channels;
    channels.openForOutput(1, "BIG");
    channels.openForOutput(2, "SMALL");
    channels.writeText(1, std::string(5000, 'b'));
    channels.writeText(2, "small");
    int number = errorOf([&] { channels.closeAllChannels(); });
    bool closed = errorOf([&] { channels.openForInput(1, "SMALL", Sharing::kPlain); }) == 0;
    return closed ? number : 1;
  }, false, 4096);
  EXPECT_EQ(status, kDiskFull);
  EXPECT_EQ(contents("SMALL"), "small");
}

// ---- Replacing ---------------------------------------------------------------

class ReplaceTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    oldMask_ = umask(022);
  }
  void TearDown() override {
    umask(oldMask_);
    ChannelTest::TearDown();
  }
  void replaceWith(std::string_view bytes, const char* name = "VENKALO.DAT") {
    channels_.openForReplace(1, name);
    channels_.writeText(1, bytes);
    channels_.closeChannel(1);
  }

  const std::string old_ = "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n";
  mode_t oldMask_ = 0;
};

TEST_F(ReplaceTest, OldFileStaysUntilTheCloseAndKeepsItsBits) {
  put("VENKALO.DAT", old_);
  ASSERT_EQ(chmod("VENKALO.DAT", 0664), 0);  // not what the umask gives
  channels_.openForReplace(1, "VENKALO.DAT");
  channels_.writeText(1, std::string(kBlock + 10, 'n'));
  EXPECT_EQ(contents("VENKALO.DAT"), old_);
  channels_.closeChannel(1);
  EXPECT_EQ(contents("VENKALO.DAT"), std::string(kBlock + 10, 'n'));
  EXPECT_EQ(modeOf("VENKALO.DAT"), 0664u);
  EXPECT_EQ(entries(), std::vector<std::string>{"VENKALO.DAT"});
}

TEST_F(ReplaceTest, NewFileTakesTheUmask) {
  replaceWith("NEW");
  EXPECT_EQ(contents("VENKALO.DAT"), "NEW");
  EXPECT_EQ(modeOf("VENKALO.DAT"), 0644u);
  EXPECT_EQ(entries(), std::vector<std::string>{"VENKALO.DAT"});
}

TEST_F(ReplaceTest, NameMatchedIgnoringCase) {
  put("venkalo.dat", old_);
  replaceWith("NEW");
  EXPECT_EQ(entries(), std::vector<std::string>{"venkalo.dat"});
  EXPECT_EQ(contents("venkalo.dat"), "NEW");
}

TEST_F(ReplaceTest, ThroughASymlinkTheTargetIsReplaced) {
  ASSERT_EQ(mkdir("data", 0755), 0);
  put("data/real.dat", old_);
  ASSERT_EQ(chmod("data/real.dat", 0600), 0);
  ASSERT_EQ(symlink("data/real.dat", "VENKALO.DAT"), 0);
  replaceWith("NEW");
  char link[64] = {};
  ASSERT_GT(readlink("VENKALO.DAT", link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "data/real.dat");
  EXPECT_EQ(contents("data/real.dat"), "NEW");
  EXPECT_EQ(modeOf("data/real.dat"), 0600u);
  EXPECT_EQ(entries("data"), std::vector<std::string>{"real.dat"});
}

// VENKALO.DAT -> L1 -> ... -> real.dat, `links` links in all.
void linkChain(int links) {
  std::string name = "VENKALO.DAT";
  for (int link = 1; link <= links; ++link) {
    std::string next = "real.dat";
    if (link < links) {
      next = "L";
      next += std::to_string(link);
    }
    ASSERT_EQ(symlink(next.c_str(), name.c_str()), 0);
    name = next;
  }
}

TEST_F(ReplaceTest, AChainAtTheLinkLimitIsFollowed) {
  linkChain(kMostLinksFollowed);
  put("real.dat", old_);
  replaceWith("NEW");
  EXPECT_EQ(contents("real.dat"), "NEW");
}

TEST_F(ReplaceTest, AChainBeyondTheLinkLimitIsRefused) {
  linkChain(kMostLinksFollowed + 1);
  put("real.dat", old_);
  EXPECT_EQ(errorOf([&] { channels_.openForReplace(1, "VENKALO.DAT"); }), kPathFileAccessError);
  EXPECT_EQ(contents("real.dat"), old_);
}

TEST_F(ReplaceTest, WhatIsNotAFileIsRefusedBeforeWriting) {
  ASSERT_EQ(symlink("/dev/full", "VENKALO.DAT"), 0);
  ASSERT_EQ(mkdir("FOLDER.DAT", 0755), 0);
  ASSERT_EQ(mkfifo("PIPE.DAT", 0644), 0);
  for (const char* name : {"VENKALO.DAT", "FOLDER.DAT", "PIPE.DAT"}) {
    EXPECT_EQ(errorOf([&] { channels_.openForReplace(1, name); }), kPathFileAccessError) << name;
  }
  char link[64] = {};
  ASSERT_GT(readlink("VENKALO.DAT", link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "/dev/full");
  EXPECT_EQ(entries(), (std::vector<std::string>{"FOLDER.DAT", "PIPE.DAT", "VENKALO.DAT"}));
}

TEST_F(ReplaceTest, FailedWriteKeepsTheOldFile) {
  put("VENKALO.DAT", old_);
  struct Case {
    const char* what;
    std::size_t bytes;  // written before the close
  };
  for (Case c : {Case{"a transfer fails", 3 * kBlock}, Case{"the close fails", 5000}}) {
    int status = inChild([&] {
      ChannelTable channels;
      channels.openForReplace(1, "VENKALO.DAT");
      int number = errorOf([&] {
        channels.writeText(1, std::string(c.bytes, 'n'));
        channels.closeChannel(1);
      });
      bool closed = errorOf([&] { channels.closeChannel(1); }) == 0 &&
                    errorOf([&] { channels.openForInput(1, "VENKALO.DAT", Sharing::kPlain); }) == 0;
      return closed ? number : 1;
    }, false, 4096);
    EXPECT_EQ(status, kDiskFull) << c.what;
    EXPECT_EQ(contents("VENKALO.DAT"), old_) << c.what;
    EXPECT_EQ(entries(), std::vector<std::string>{"VENKALO.DAT"}) << c.what;
  }
}

TEST_F(ReplaceTest, RefusedWhereTheOldFileCouldNotBeWritten) {
  put("VENKALO.DAT", old_);
  put("LOCKED.DAT", old_);
  ASSERT_EQ(chmod("LOCKED.DAT", 0444), 0);
  ASSERT_EQ(chmod(".", 0777), 0);
  int status = inChild([] {
    ChannelTable channels;
    return errorOf([&] { channels.openForReplace(1, "LOCKED.DAT"); });
  }, true);
  if (status == kStillPrivileged) GTEST_SKIP() << "root cannot switch to user 65534 here";
  EXPECT_EQ(status, kPathFileAccessError);
  ASSERT_EQ(chmod("VENKALO.DAT", 0666), 0);
  ASSERT_EQ(chmod(".", 0555), 0);  // a read-only directory
  status = inChild([] {
    ChannelTable channels;
    return errorOf([&] { channels.openForReplace(1, "VENKALO.DAT"); });
  }, true);
  EXPECT_EQ(status, kPathFileAccessError);
  EXPECT_EQ(contents("VENKALO.DAT"), old_);
  EXPECT_EQ(contents("LOCKED.DAT"), old_);
  EXPECT_EQ(entries(), (std::vector<std::string>{"LOCKED.DAT", "VENKALO.DAT"}));
}

TEST_F(ReplaceTest, APlantedNameIsNeverFollowed) {
  put("VENKALO.DAT", old_);
  put("victim", "VICTIM");
  // The first name that a replacement tries, planted as a link.
  std::string planted = "VENKALO.DAT." + std::to_string(getpid()) + "-0.new";
  ASSERT_EQ(symlink("victim", planted.c_str()), 0);
  replaceWith("NEW");
  EXPECT_EQ(contents("VENKALO.DAT"), "NEW");
  EXPECT_EQ(contents("victim"), "VICTIM");
  EXPECT_EQ(entries(), (std::vector<std::string>{"VENKALO.DAT", planted, "victim"}));
}

TEST_F(ReplaceTest, UnfinishedReplacementIsAbandoned) {
  put("VENKALO.DAT", old_);
  {
    ChannelTable channels;
    channels.openForReplace(1, "VENKALO.DAT");
    channels.writeText(1, "HALF");
  }
  EXPECT_EQ(contents("VENKALO.DAT"), old_);
  EXPECT_EQ(entries(), std::vector<std::string>{"VENKALO.DAT"});
}

// ---- Whole files -----------------------------------------------------------

TEST_F(ChannelTest, FileExists) {
  put("venkalo.dat", "x");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  EXPECT_TRUE(fileExists("VENKALO.DAT"));
  EXPECT_TRUE(fileExists(".\\Venkalo.Dat"));
  for (const char* name : {"MISSING", "FOLDER", "PIPE", "VENKALO.*", ""}) {
    EXPECT_FALSE(fileExists(name)) << name;
  }
}

TEST_F(ChannelTest, RenameFileReplacesTheTarget) {
  put("venkalo.dat", "DATA");
  put("Venkalo.Bak", "OLDER");
  renameFile("VENKALO.DAT", "VENKALO.BAK");
  EXPECT_EQ(entries(), std::vector<std::string>{"Venkalo.Bak"});
  EXPECT_EQ(contents("Venkalo.Bak"), "DATA");
  renameFile("VENKALO.BAK", "FRESH.BAK");
  EXPECT_EQ(entries(), std::vector<std::string>{"FRESH.BAK"});
  EXPECT_EQ(errorOf([] { renameFile("MISSING", "X"); }), kFileNotFound);
  EXPECT_EQ(errorOf([] { renameFile("NODIR\\A", "B"); }), kPathNotFound);
  EXPECT_EQ(errorOf([] { renameFile("FRESH.BAK", "B?"); }), kBadFileName);
  EXPECT_EQ(entries(), std::vector<std::string>{"FRESH.BAK"});
}

}  // namespace
}  // namespace venkalo
