/*
 * Checks the position file's text in both directions: the exact bytes positionFileText writes, and
 * what the parser makes of clean, hand-edited and damaged text. Tests build a PositionFile with
 * the position helper, or a text by hand, and compare the parts that come out. A damaged line must
 * land in the list meant for it, with its line number, and leave its neighbours readable. The
 * tests of streaming and of long lines drive PositionFileReader directly, adding pieces and then
 * calling finish once. Looking up a node with operator[] adds an empty entry when it is missing,
 * so entries are counted before such a lookup or without it.
 */
#include "stats/position_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/position_files.h"

namespace venkalo {
namespace {

using test::parsePositionFile;

// Has to match the opening text in positionFileText byte for byte, because several tests compare
// whole files. The parser skips these lines as comments, and the writer puts them out anew.
const char kHeader[] =
    "# How far venkalo --new-only has counted each caller log.\r\n"
    "# Lines are matched by node number. To count a log again from its start,\r\n"
    "# remove the lines of its node (\"node N\" and \"before N\").\r\n";

// Fills the first six members of NodePosition by their order, so moving a member there changes
// what this builds. Both hashes are fixed, and the optional lines and call prints stay empty. It
// checks no ranges: a caller that wants the text to read back must pick lengths that fit the
// offset.
NodePosition position(uint64_t offset, uint32_t headLength, uint32_t lastLength,
                      std::string name) {
  return {offset, headLength, 0x0123456789abcdefu, lastLength, 0xfedcba9876543210u,
          std::move(name)};
}

// One node counted before and one counted for the first time, with the record of the save that did
// it. Node 12 has a head of 300 at offset 128, which is allowed: the head may reach past the
// offset, but may not be shorter than the smaller of offset and 4096.
PositionFile sampleFile() {
  PositionFile file;
  file.nodes[1].position = position(65536, 4096, 64, "LOGS/CALLER1");
  file.nodes[12].position = position(128, 300, 64, "logs/caller12");
  file.commit = CommitRecord{FileFingerprint{2341, 0x1f2e3d4c5b6a7980u},
                             FileFingerprint{2405, 0x0a1b2c3d4e5f6071u}};
  file.before[1].position = position(60000, 4096, 64, "LOGS/CALLER1");
  // An entry with neither position nor damage is what none() tests for; it is written as "before
  // 12 none".
  file.before[12] = NodeLine{};
  return file;
}

TEST(PositionFileTest, WritesTheDocumentedLines) {
  EXPECT_EQ(positionFileText(sampleFile()),
            std::string(kHeader) +
                "node 1 offset 65536 head 4096 0123456789abcdef last 64 fedcba9876543210 "
                "log LOGS/CALLER1\r\n"
                "node 12 offset 128 head 300 0123456789abcdef last 64 fedcba9876543210 "
                "log logs/caller12\r\n"
                "dat before 2341 1f2e3d4c5b6a7980 after 2405 0a1b2c3d4e5f6071\r\n"
                "before 1 offset 60000 head 4096 0123456789abcdef last 64 fedcba9876543210 "
                "log LOGS/CALLER1\r\n"
                "before 12 none\r\n");
  // A first save: no data file before it, so "none" stands in place of a size and a hash. The file
  // written is empty, yet its fingerprint is present and goes out as size 0 with a hash, not as
  // "none".
  PositionFile first;
  first.nodes[3].position = position(64, 64, 64, "CALLER3");
  first.commit = CommitRecord{std::nullopt, FileFingerprint{0, 0xcbf29ce484222325u}};
  EXPECT_EQ(positionFileText(first),
            std::string(kHeader) +
                "node 3 offset 64 head 64 0123456789abcdef last 64 fedcba9876543210 "
                "log CALLER3\r\n"
                "dat before none after 0 cbf29ce484222325\r\n");
}

TEST(PositionFileTest, ReadsWhatItWrites) {
  PositionFile file = sampleFile();
  // The one case where a last length of 0 is valid: with offset 0 both lengths may be 0.
  file.nodes[2].position = position(0, 0, 0, "CALLER2");  // nothing counted yet
  // The name is the rest of the line, so its blanks and comma must survive the trip.
  file.nodes[5].position = position(64, 64, 64, "A NAME, WITH BLANKS");
  PositionFile read = parsePositionFile(positionFileText(file));
  EXPECT_EQ(read.nodes, file.nodes);
  EXPECT_EQ(read.commit, file.commit);
  EXPECT_EQ(read.before, file.before);
  EXPECT_TRUE(read.unclaimed.empty());
  EXPECT_TRUE(read.commitDamage.empty());
}

// How a sysop's editor may leave it: LF ends, blanks and tabs, no last line
// end, comments, a 0x1A behind the text, upper-case hex, no name.
TEST(PositionFileTest, ReadsHandWrittenLayouts) {
  // Node 7 mixes a tab with double blanks, has upper-case digits and no "log" part, which gives an
  // empty name. Node 8 is indented and has two blanks before its name; those are dropped, while
  // the blank inside "C 8" stays. The "dat" line has no line end: the 0x1A ends it, and it must
  // still be read.
  PositionFile read = parsePositionFile(
      "# my note\n"
      "\n"
      "   \t\n"
      "node\t7  offset 64 head 64 0123456789ABCDEF last 64 fedcba9876543210\n"
      "  node 8 offset 64 head 64 0123456789abcdef last 64 fedcba9876543210 log  C 8\r\n"
      "dat before none after 10 0000000000000001\x1a"
      "node 9 this is never read");
  // Two and not three shows that the text behind the 0x1A was ignored. This comes before the
  // lookups below, which could add entries.
  ASSERT_EQ(read.nodes.size(), 2u);
  EXPECT_EQ(read.nodes[7].position, position(64, 64, 64, ""));
  EXPECT_EQ(read.nodes[8].position, position(64, 64, 64, "C 8"));
  EXPECT_EQ(read.commit, (CommitRecord{std::nullopt, FileFingerprint{10, 1}}));
  EXPECT_TRUE(read.unclaimed.empty());
}

// An offset is a file position: any from 0 to the largest a file may have
// (2^63 - 1) reads; one beyond it is damage.
TEST(PositionFileTest, ReadsOffsetsUpToTheLargestFilePosition) {
  // Head 4096 and last 64 fit both offsets, so the offset alone decides whether a line reads.
  const std::string rest = " head 4096 0123456789abcdef last 64 fedcba9876543210\r\n";
  PositionFile read = parsePositionFile("node 7 offset 9223372036854775807" + rest +
                                        "node 8 offset 9223372036854775808" + rest);
  // The reason is printed only when there is one, since indexing an empty damage list would be
  // undefined.
  ASSERT_TRUE(read.nodes[7].position) << (read.nodes[7].damage.empty() ? "" : read.nodes[7].damage[0].problem);
  EXPECT_EQ(read.nodes[7].position->offset, 9223372036854775807u);
  EXPECT_FALSE(read.nodes[8].position);
  ASSERT_EQ(read.nodes[8].damage.size(), 1u);
  EXPECT_NE(read.nodes[8].damage[0].problem.find("offset is not a whole number"), std::string::npos)
      << read.nodes[8].damage[0].problem;
}

// The part of the PositionFile in which a damaged line is expected: nodes, before, unclaimed or
// commitDamage.
enum class Where { kNode, kBefore, kUnclaimed, kCommit };

// The problem is searched for as a substring, so the message around it may be reworded without
// touching the table.
struct DamageCase {
  const char* line;
  Where where;
  const char* problem;  // a stable part of the problem named
};

// The cases stand at the edges of the rules. At offset 64, head 63 is below the smaller of 64 and
// 4096, last 65 is longer than all that was counted, and last 14 is under the shortest cut line of
// 15; head 4097 is over the limit at any offset. Node numbers 0 and 32768 lie just outside 1 to
// 32767, so such a line belongs to no node. "none" is accepted after "before N" only, and only
// when nothing follows it.
const DamageCase kDamageCases[] = {
    {"node 3 offset 6x4 head 64 0123456789abcdef last 64 0123456789abcdef", Where::kNode,
     "offset is not a whole number"},
    {"node 3 offset -64 head 64 0123456789abcdef last 64 0123456789abcdef", Where::kNode,
     "offset is not a whole number"},
    {"node 3 offset 99999999999999999999 head 64 0123456789abcdef last 64 0123456789abcdef",
     Where::kNode, "offset is not a whole number"},
    {"node 3 offset 64 head 64 0123456789abcde last 64 0123456789abcdef", Where::kNode,
     "head hash is not 16 hex digits"},
    {"node 3 offset 64 head 64 0123456789abcdef last 64", Where::kNode,
     "last line's hash is not 16 hex digits"},
    {"node 3 offset 64 head 64 0123456789abcdef", Where::kNode, "the word last expected"},
    {"node 3 offset 64 head 64 0123456789abcdef last 64 0123456789abcdef CALLER3",
     Where::kNode, "the word log expected"},
    {"node 3 offset 64 head 63 0123456789abcdef last 64 0123456789abcdef", Where::kNode,
     "head length does not fit"},
    {"node 3 offset 9000 head 4097 0123456789abcdef last 64 0123456789abcdef", Where::kNode,
     "head length does not fit"},
    {"node 3 offset 64 head 64 0123456789abcdef last 65 0123456789abcdef", Where::kNode,
     "last line's length does not fit"},
    {"node 3 offset 64 head 64 0123456789abcdef last 0 0123456789abcdef", Where::kNode,
     "last line's length does not fit"},
    {"node 3 offset 0 head 0 0123456789abcdef last 16 0123456789abcdef", Where::kNode,
     "last line's length does not fit"},
    {"node 3 offset 64 head 64 0123456789abcdef last 14 0123456789abcdef", Where::kNode,
     "last line's length does not fit"},
    {"node 3 none", Where::kNode, "the word offset expected"},
    {"node 3", Where::kNode, "the word offset expected"},
    {"before 3 none now", Where::kBefore, "the word offset expected"},
    {"before 3 offset x", Where::kBefore, "offset is not a whole number"},
    {"node three offset 64", Where::kUnclaimed, "no node number"},
    {"node 0 offset 64", Where::kUnclaimed, "no node number"},
    {"node 32768 offset 64", Where::kUnclaimed, "no node number"},
    {"nod 3 offset 64 head 64 0123456789abcdef last 64 0123456789abcdef", Where::kUnclaimed,
     "not a line of this file"},
    {"3 offset 64", Where::kUnclaimed, "not a line of this file"},
    {"dat before 1 0000000000000001", Where::kCommit, "the word after expected"},
    {"dat before none after 1", Where::kCommit, "a file size and a hash expected"},
    {"dat after 1 0000000000000001", Where::kCommit, "the word before expected"},
    {"dat before none after 1 0000000000000001 and more", Where::kCommit, "more than the record"},
};

TEST(PositionFileTest, NamesEachDamagedLine) {
  const std::string good =
      "node 4 offset 64 head 64 0123456789abcdef last 64 0123456789abcdef log CALLER4\r\n";
  for (const DamageCase& c : kDamageCases) {
    // Puts the damaged line second, between two good ones. The last line is the first with the
    // digit at index 5 changed from 4 to 5, so it reads as node 5 and is no duplicate of node 4.
    PositionFile read = parsePositionFile(good + c.line + "\r\n" + good.substr(0, 5) + "5" +
                                          good.substr(6));
    // The lines around it still read.
    EXPECT_TRUE(read.nodes[4].position && read.nodes[5].position) << c.line;
    std::vector<DamagedLine> damage;
    switch (c.where) {
      case Where::kNode:
        // No position may be left beside the damage: a count must not go on from a line that was
        // only partly understood.
        EXPECT_FALSE(read.nodes[3].position) << c.line;
        damage = read.nodes[3].damage;
        break;
      case Where::kBefore:
        // The text has no "dat" line, so this also shows that "before" lines are read without one.
        damage = read.before[3].damage;
        break;
      case Where::kUnclaimed:
        damage = read.unclaimed;
        // Uses count because operator[] would itself create the entry whose absence is checked.
        EXPECT_EQ(read.nodes.count(3), 0u) << c.line;
        break;
      case Where::kCommit:
        EXPECT_FALSE(read.commit) << c.line;
        damage = read.commitDamage;
        break;
    }
    // Exactly one entry, so a line is not reported twice; an ASSERT, because the checks below
    // index the first element.
    ASSERT_EQ(damage.size(), 1u) << c.line;
    EXPECT_EQ(damage[0].lineNumber, 2) << c.line;
    // The text is kept without its CR LF, otherwise as it was read.
    EXPECT_EQ(damage[0].text, c.line);
    EXPECT_NE(damage[0].problem.find(c.problem), std::string::npos)
        << c.line << ": " << damage[0].problem;
  }
}

// A damaged node keeps its lines as they were; an unclaimed line stays too,
// so that the next run names them again until the sysop mends them.
TEST(PositionFileTest, WritesDamagedLinesBack) {
  // Two good lines for node 2 make the node damaged, as nothing tells which one is right, and both
  // must come back. The text is already in the writer's order, nodes by number and then unclaimed
  // lines, so it can be compared whole.
  const std::string text = std::string(kHeader) +
                           "node 2 offset 64 head 64 0123456789abcdef last 64 "
                           "0123456789abcdef log CALLER2\r\n"
                           "node 2 offset 128 head 128 0123456789abcdef last 64 "
                           "0123456789abcdef log CALLER2\r\n"
                           "node 3 offset 6x4 and so on\r\n"
                           "a note the sysop typed\r\n";
  PositionFile read = parsePositionFile(text);
  EXPECT_TRUE(read.nodes[2].damaged());
  EXPECT_NE(read.nodes[2].damage[0].problem.find("a second line for node 2"), std::string::npos);
  EXPECT_TRUE(read.nodes[3].damaged());
  ASSERT_EQ(read.unclaimed.size(), 1u);
  EXPECT_EQ(positionFileText(read), text);
}

// The last call and the log's identity: lines of their own after the
// node's line, which a file written before them does without.
TEST(PositionFileTest, KeepsTheLastCallAndTheLogsIdentity) {
  PositionFile file;
  file.nodes[1].position = position(640, 640, 64, "CALLER1");
  file.nodes[1].position->call = CallPrint{128, 0x00000000000000ffu};
  file.nodes[1].position->file = FileIdentity{2049, 131074};
  // Last length 15 is the smallest that reads. This node has neither call nor identity, so no
  // "call" or "file" line may follow it.
  file.nodes[2].position = position(64, 64, 15, "CALLER2");  // an LF-ended cut line
  // Needed for the "before" lines to appear at all: positionFileText writes them only together
  // with a "dat" line.
  file.commit = CommitRecord{std::nullopt, FileFingerprint{1, 1}};
  file.before[1].position = position(512, 512, 64, "CALLER1");
  file.before[1].position->call = CallPrint{64, 1};
  file.before[1].position->file = FileIdentity{2049, 131074};
  std::string text = positionFileText(file);
  EXPECT_EQ(text, std::string(kHeader) +
                      "node 1 offset 640 head 640 0123456789abcdef last 64 fedcba9876543210 "
                      "log CALLER1\r\n"
                      "call 1 128 00000000000000ff\r\n"
                      "file 1 2049 131074\r\n"
                      "node 2 offset 64 head 64 0123456789abcdef last 15 fedcba9876543210 "
                      "log CALLER2\r\n"
                      "dat before none after 1 0000000000000001\r\n"
                      "before 1 offset 512 head 512 0123456789abcdef last 64 fedcba9876543210 "
                      "log CALLER1\r\n"
                      "before-call 1 64 0000000000000001\r\n"
                      "before-file 1 2049 131074\r\n");
  PositionFile read = parsePositionFile(text);
  EXPECT_EQ(read.nodes, file.nodes);
  EXPECT_EQ(read.before, file.before);
  EXPECT_TRUE(read.extraDamage.empty());
  EXPECT_TRUE(read.unclaimed.empty());
}

// A "call" or "file" line that cannot be used is named and left out: its
// node is checked by its node line alone.
TEST(PositionFileTest, NamesAnUnusableCallOrFileLine) {
  // Offset 640 and a cut line of 64 set the limits for the calls below: 641 is past the offset, 14
  // is under the general minimum of 15, and 63 is too short to hold the cut line that ends the
  // call.
  const std::string node =
      "node 4 offset 640 head 640 0123456789abcdef last 64 0123456789abcdef log CALLER4\r\n";
  const struct {
    const char* line;
    const char* problem;
  } cases[] = {
      {"call 4 128", "a node number, a length and a hash expected"},
      {"call 4 128 00ff", "a node number, a length and a hash expected"},
      {"call 4 128 0123456789abcdef more", "a node number, a length and a hash expected"},
      {"call 4 641 0123456789abcdef", "does not fit"},
      {"call 4 14 0123456789abcdef", "does not fit"},
      {"call 4 63 0123456789abcdef", "does not fit"},  // shorter than its cut line
      {"call 5 128 0123456789abcdef", "no usable \"node\" line for node 5"},
      {"file 4 12", "a node number, a device and an inode expected"},
      {"file x 1 2", "a node number, a device and an inode expected"},
      {"file 5 1 2", "no usable \"node\" line for node 5"},
  };
  for (const auto& c : cases) {
    PositionFile read = parsePositionFile(node + c.line + "\r\n");
    // The node line must stay usable: a bad "call" or "file" line costs only the extra check, not
    // the node's count.
    ASSERT_TRUE(read.nodes[4].position) << c.line;
    EXPECT_FALSE(read.nodes[4].position->call) << c.line;
    EXPECT_FALSE(read.nodes[4].position->file) << c.line;
    ASSERT_EQ(read.extraDamage.size(), 1u) << c.line;
    EXPECT_EQ(read.extraDamage[0].lineNumber, 2) << c.line;
    EXPECT_NE(read.extraDamage[0].problem.find(c.problem), std::string::npos)
        << c.line << ": " << read.extraDamage[0].problem;
    EXPECT_TRUE(read.unclaimed.empty()) << c.line;
  }
  // Of two "file" lines the first is kept and the second reported, unlike two "node" lines, which
  // make the node damaged.
  PositionFile twice = parsePositionFile(node + "file 4 1 2\r\nfile 4 1 3\r\n");
  EXPECT_EQ(twice.nodes[4].position->file, (FileIdentity{1, 2}));
  ASSERT_EQ(twice.extraDamage.size(), 1u);
  EXPECT_NE(twice.extraDamage[0].problem.find("a second \"file\" line"), std::string::npos);
}

// Read as it streams by, in pieces split anywhere (a CR LF, a 0x1A
// included), the file reads as it does whole.
// The count of lines, the last call's first line and the prints of calls
// counted are comments to a reader that does not know them, read back here;
// one that does not read is skipped, and its node checked without it.
TEST(PositionFileTest, KeepsLinesAndCallsCountedAsComments) {
  PositionFile file;
  NodePosition p = position(6400, 4096, 64, "CALLER1");
  p.call = CallPrint{128, 0x1111222233334444u};
  p.lines = 100;
  // Written only because the call above is set; the writer leaves an opening out when there is no
  // call.
  p.callOpening = 0x5555666677778888u;
  // Twenty prints are more than the 16 the writer puts on one line, so the reader has to join two
  // "#calls" lines in order to get an equal list. The lengths 64 to 83 make each print different.
  for (uint64_t i = 0; i < 20; ++i) p.lastRunCalls.push_back({64 + i, i});
  p.runBeforeCalls = {{99, 7}};
  file.nodes[1].position = p;
  std::string text = positionFileText(file);
  EXPECT_NE(text.find("\r\n#lines 1 100\r\n#opening 1 5555666677778888\r\n#calls 1 1 64 "),
            std::string::npos)
      << text;
  EXPECT_EQ(parsePositionFile(text).nodes, file.nodes);
  // Every case starts from offset 6400. A count of 6401 cannot be right, as there are more LF
  // bytes than bytes, yet the "#calls" line after it is still used. Two counts that disagree leave
  // none, while prints in two lines of one age add up to 2.
  const struct {
    const char* what;
    std::string lines;
    std::optional<uint64_t> count;
    std::size_t lastRun;
  } cases[] = {
      {"a count past the offset", "#lines 1 6401\r\n#calls 1 1 64 0000000000000001\r\n", std::nullopt, 1},
      {"two counts", "#lines 1 10\r\n#lines 1 11\r\n", std::nullopt, 0},
      {"a print too short", "#lines 1 10\r\n#calls 1 1 14 0000000000000001\r\n", 10, 0},
      {"an age not 1 or 2", "#calls 1 3 64 0000000000000001\r\n", std::nullopt, 0},
      {"prints in two lines", "#calls 1 1 64 0000000000000001\r\n#calls 1 1 65 0000000000000002\r\n",
       std::nullopt, 2},
  };
  for (const auto& c : cases) {
    PositionFile read = parsePositionFile(
        "node 1 offset 6400 head 4096 0123456789abcdef last 64 fedcba9876543210 log CALLER1\r\n"
        "call 1 128 1111222233334444\r\n" + c.lines);
    ASSERT_TRUE(read.nodes[1].position) << c.what;
    // These lines are comments to the parser, so a bad one is dropped without being reported
    // anywhere.
    EXPECT_TRUE(read.unclaimed.empty() && read.extraDamage.empty()) << c.what;
    EXPECT_EQ(read.nodes[1].position->lines, c.count) << c.what;
    EXPECT_EQ(read.nodes[1].position->lastRunCalls.size(), c.lastRun) << c.what;
  }
}

// At most kKeptCalls prints a node; past the file's bound the oldest go,
// every node's in turn, and the node lines stay whole.
TEST(PositionFileTest, DropsTheOldestPrintsToStayWithinItsBound) {
  std::string text = "node 1 offset 6400 head 4096 0123456789abcdef last 64 fedcba9876543210 log C\r\n"
                     "call 1 128 1111222233334444\r\n#calls 1 2";
  // Puts 300 prints of age 2 on a single line, each hash being 15 zeros and one digit; the reader
  // must stop at kKeptCalls, which is 256.
  for (int i = 0; i < 300; ++i) text += " 64 " + std::string(15, '0') + std::to_string(i % 10);
  PositionFile read = parsePositionFile(text + "\r\n");
  ASSERT_TRUE(read.nodes[1].position);
  EXPECT_EQ(read.nodes[1].position->runBeforeCalls.size(), kKeptCalls);

  PositionFile file;
  // Each print of the last run takes 22 bytes: two blanks, four digits of length and 16 of hash.
  // 400 nodes with 256 of them come to 2252800 bytes, well over the bound of 1048576 + 256 * 400 =
  // 1150976, so many rounds of dropping are needed.
  for (int16_t node = 1; node <= 400; ++node) {
    NodePosition p = position(6400, 4096, 64, "CALLER" + std::to_string(node));
    p.call = CallPrint{128, 1};
    for (uint64_t i = 0; i < kKeptCalls; ++i) p.lastRunCalls.push_back({1000 + i, i});
    p.runBeforeCalls = {{999, 9}};
    file.nodes[node].position = p;
  }
  std::size_t bound = positionFileBound(file.nodes.size());
  ASSERT_GT(positionFileText(file).size(), bound);
  keepPrintsWithin(file, bound);
  EXPECT_LE(positionFileText(file).size(), bound);
  for (const auto& [node, line] : file.nodes) {
    EXPECT_TRUE(line.position->runBeforeCalls.empty()) << node;  // the oldest went first
    EXPECT_FALSE(line.position->lastRunCalls.empty()) << node;
    // Prints go from the front of the list, so the newest, length 1255, must still be at its end.
    EXPECT_EQ(line.position->lastRunCalls.back(), (CallPrint{1000 + kKeptCalls - 1, kKeptCalls - 1}));
  }
}

TEST(PositionFileTest, ReadsInPiecesAsWhole) {
  // Holds the places where a split could matter: CR LF pairs, an LF alone, an empty line, and a CR
  // followed directly by the 0x1A.
  const std::string text = std::string(kHeader) +
                           "node 2 offset 64 head 64 0123456789abcdef last 64 0123456789abcdef log C2\r\n"
                           "node 3 offset 6x4\r\n\r\na note\n"
                           "dat before none after 10 0000000000000001\r\n"
                           "before 2 none\r\nnode 4 offset\r\x1a" "node 5 never read\r\n";
  const std::string whole = positionFileText(parsePositionFile(text));
  // Tries every first split, and for each a second one in steps of 7 to keep the number of runs
  // down. When both are equal the middle piece is empty, which must change nothing. The comparison
  // is by written text, which carries the damaged lines but not their line numbers.
  for (std::size_t split = 0; split <= text.size(); ++split) {
    for (std::size_t second = split; second <= text.size(); second += 7) {
      PositionFileReader reader;
      reader.add(std::string_view(text).substr(0, split));
      reader.add(std::string_view(text).substr(split, second - split));
      reader.add(std::string_view(text).substr(second));
      ASSERT_EQ(positionFileText(reader.finish()), whole) << split << " " << second;
    }
  }
}

// A line keeps its first kLongestText bytes, its line end dropped with the
// rest of it.
TEST(PositionFileTest, ALongLineIsCut) {
  // Repeats the value of kLongestText as a number, so the two have to change together.
  const std::size_t kLongest = 32767;
  for (std::size_t length : {kLongest - 1, kLongest, kLongest + 1, 3 * kLongest}) {
    std::string line(length, 'x');
    // As a comment the long line is ignored, so the only unclaimed line must be the short note
    // after it. If the dropped tail were taken for a line of its own, there would be a second
    // entry or a wrong line number.
    line[0] = '#';
    PositionFileReader reader;
    // The CR ends one piece and the LF begins the next, so the line end must be recognised across
    // the cut also when the line is already full.
    reader.add(line + "\r");
    reader.add("\nnote\r\n");
    PositionFile read = reader.finish();
    ASSERT_EQ(read.unclaimed.size(), 1u) << length;
    EXPECT_EQ(read.unclaimed[0].lineNumber, 2);
    std::string note = line;
    // The same line without its "#" is damage, and its kept text shows where the cut falls: 32766
    // and 32767 bytes stay whole, while 32768 and 98301 are cut to 32767.
    note[0] = 'x';
    PositionFileReader damaged;
    damaged.add(note + "\r\n");
    read = damaged.finish();
    ASSERT_EQ(read.unclaimed.size(), 1u);
    EXPECT_EQ(read.unclaimed[0].text, note.substr(0, std::min(length, kLongest)));
  }
}

TEST(PositionFileTest, TwoCommitRecordsAreNone) {
  PositionFile read = parsePositionFile(
      "dat before none after 1 0000000000000001\n"
      "dat before none after 2 0000000000000002\n");
  // Neither record is used, although each reads well alone; only the second line is listed as
  // damage.
  EXPECT_FALSE(read.commit);
  ASSERT_EQ(read.commitDamage.size(), 1u);
  EXPECT_EQ(read.commitDamage[0].lineNumber, 2);
}

TEST(PositionFileTest, EscapesControlBytesOfTheName) {
  PositionFile file;
  // The explicit length of 9 counts each escape as one byte. The CR LF inside the name would split
  // the line if it were written raw.
  file.nodes[1].position = position(64, 64, 64, std::string("A\x1b[2J\r\nB\x7f", 9));
  std::string text = positionFileText(file);
  EXPECT_NE(text.find("log A\\x1B[2J\\x0D\\x0AB\\x7F\r\n"), std::string::npos) << text;
  PositionFile read = parsePositionFile(text);
  // Checks the offset and not the name, because escapes are not undone: the name read back holds
  // the written backslash sequences.
  EXPECT_EQ(read.nodes[1].position->offset, 64u);
}

}  // namespace
}  // namespace venkalo
