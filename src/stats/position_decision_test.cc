/*
 * Checks, on logs built in memory, where a count resumes and which saved lines hold after a save.
 * Helpers build a log of equal calls and the remembered line that a count of it leaves; a table
 * pairs that line with the log as found now. The tests gather what a run would glimpse of that log
 * into a `LogGlance` and compare the decision with the expected start. Separate tests cover the
 * messages, the choice between the lines before and after a save, and a save file written and read
 * back.
 */
#include "stats/position_decision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "stats/content_hash.h"
#include "testing/position_files.h"

namespace venkalo {
namespace {

using test::parsePositionFile;

// 64 bytes with its line end, as long as the padded opening line in `call`. It must stand above
// the logs below: objects at namespace scope are initialised in order of definition, and `calls`
// reads it while building them.
const std::string kSeparator = std::string(62, '*') + "\r\n";

// A call of 128 bytes ended by its separator, told apart by `n`.
std::string call(int n) {
  // The text before the number takes 28 bytes, so padding to 62 gives 128 bytes a call whether `n`
  // has one digit or three. The call at index i of a log therefore covers bytes 128 * i to 128 *
  // (i + 1), which the offsets in the tables rely on.
  std::string opening = "09-06-93 (12:32) (3) CALLER " + std::to_string(n);
  opening.resize(62, ' ');
  return opening + "\r\n" + kSeparator;
}

std::string calls(int from, int count) {
  std::string log;
  for (int i = from; i < from + count; i++) log += call(i);
  return log;
}

// The result is a view into `log`, which must outlive it. A log shorter than kHeadLength is its
// own head.
std::string_view headOf(const std::string& log) {
  return std::string_view(log).substr(0, std::min<std::size_t>(log.size(), kHeadLength));
}

// The line a count of `log` up to `offset` (the end of a separator) leaves.
Remembered countedTo(const std::string& log, uint64_t offset) {
  // `offset` must be at least 64 and within the log; below 64 the unsigned subtraction wraps and
  // `substr` throws.
  std::string_view lastLine = std::string_view(log).substr(offset - kSeparator.size(),
                                                           kSeparator.size());
  // The head comes from the log as it stood at the count, even past `offset`: kLog counted to 640
  // has a head of 1280 bytes. A zero offset would leave nothing to dereference here.
  return {Remembered::Kind::kPosition,
          *positionAfterCount(offset, headOf(log), lastLine, "CALLER3")};
}

// `line` and `log` are built separately, and their difference is what a case tests. An empty `log`
// means a missing file when `present` is false and an emptied one when it is true.
struct StartCase {
  const char* what;
  Remembered line;
  bool present;
  std::string log;  // as the run finds it
  NodeStart start;
};

const std::string kLog = calls(0, 10);        // 1280 bytes, under 4 KiB
const std::string kLongLog = calls(0, 100);   // 12800 bytes
// These three carry a default position, which holds no count; the loop that uses them reads the
// position for kPosition alone.
const Remembered kNone{Remembered::Kind::kNone, NodePosition{}};
const Remembered kDamaged{Remembered::Kind::kDamaged, NodePosition{}};
const Remembered kUnclaimed{Remembered::Kind::kUnclaimed, NodePosition{}};

// Works on its own copy, so the shared logs stay as they are. `at` must be below the log's size.
std::string replaced(std::string log, std::size_t at, char byte) {
  log[at] = byte;
  return log;
}

// The altered bytes sit next to the limits. Byte 4095 is the last of the hashed head and 4096 the
// first after it. For a count to 6400 the last line covers 6336 to 6399, so byte 6340 lies in it.
// A log of 1279 bytes is longer than its offset of 640 yet counts as rotated, because 1280 bytes
// were hashed as its head.
const StartCase kStartCases[] = {
    {"a log never counted", kNone, true, kLog, {NodeAction::kCount, 0, StartReason::kFirstCount}},
    {"a log never counted and missing", kNone, false, "",
     {NodeAction::kMissing, 0, StartReason::kLogMissing}},
    {"a counted log gone missing", countedTo(kLog, 640), false, "",
     {NodeAction::kMissing, 0, StartReason::kLogMissing}},
    {"a damaged line", kDamaged, true, kLog,
     {NodeAction::kPassOver, 0, StartReason::kDamagedLine}},
    {"a line that may be among the unclaimed", kUnclaimed, true, kLog,
     {NodeAction::kPassOver, 0, StartReason::kUnclaimedLine}},
    {"a grown log", countedTo(kLog, 640), true, kLog,
     {NodeAction::kCount, 640, StartReason::kContinues}},
    {"an unchanged log", countedTo(kLog, 1280), true, kLog,
     {NodeAction::kCount, 1280, StartReason::kContinues}},
    {"a short log grown past 4 KiB compares the start it had", countedTo(kLog, 1280), true,
     kLongLog, {NodeAction::kCount, 1280, StartReason::kContinues}},
    {"a long log keeps comparing its first 4 KiB", countedTo(kLongLog.substr(0, 6400), 6400),
     true, kLongLog, {NodeAction::kCount, 6400, StartReason::kContinues}},
    {"rotated: a new log with other calls", countedTo(kLog, 640), true, calls(50, 10),
     {NodeAction::kCount, 0, StartReason::kHeadDiffers}},
    {"rotated: one byte of the start differs", countedTo(kLongLog, 6400), true,
     replaced(kLongLog, 4095, 'x'), {NodeAction::kCount, 0, StartReason::kHeadDiffers}},
    {"a byte just after the first 4 KiB is no rotation", countedTo(kLongLog, 6400), true,
     replaced(kLongLog, 4096, 'x'), {NodeAction::kCount, 6400, StartReason::kContinues}},
    {"rotated: shorter than the start that was hashed", countedTo(kLog, 640), true,
     kLog.substr(0, 1279), {NodeAction::kCount, 0, StartReason::kShorterThanHead}},
    {"rotated: emptied", countedTo(kLog, 640), true, "",
     {NodeAction::kCount, 0, StartReason::kShorterThanHead}},
    {"edited: shorter than its offset", countedTo(kLongLog, 6400), true,
     kLongLog.substr(0, 6399), {NodeAction::kPassOver, 0, StartReason::kShorterThanOffset}},
    {"edited: the last counted line altered", countedTo(kLongLog, 6400), true,
     replaced(kLongLog, 6340, '-'), {NodeAction::kPassOver, 0, StartReason::kLastLineDiffers}},
    {"edited: a line removed before the offset", countedTo(kLongLog, 6400), true,
     kLongLog.substr(0, 5000) + kLongLog.substr(5100),
     {NodeAction::kPassOver, 0, StartReason::kLastLineDiffers}},
};

// The line a count up to `offset` leaves with its last call: the 128
// bytes of the call that ends there.
Remembered withCall(const std::string& log, uint64_t offset) {
  // Needs an offset of at least 128. The print covers the opening line as well as the separator,
  // so it tells calls apart where the last line, the same for every call here, cannot.
  Remembered line = countedTo(log, offset);
  line.position.call = callPrintOf(std::string_view(log).substr(offset - 128, 128));
  return line;
}

struct CallCase {
  const char* what;
  Remembered line;
  std::string log;
  std::optional<uint64_t> callFound;  // as the search found it
  NodeStart start;
  bool searched;  // whether the glance must look for the call
};

// Whole calls are removed, so a separator still ends at 6400, but it belongs to another call. The
// call that ended there now ends at 6400 - 1280 = 5120.
const std::string kTrimmed = kLongLog.substr(1280);  // the first ten calls deleted

// Byte 6300 is in the opening line of the call at 6272 to 6399, so that edit leaves the separator
// intact and only the call's print shows it. A changed byte 10 alters the head alone: a search is
// still wanted although the call is in its place, and finding it there keeps the offset.
const CallCase kCallCases[] = {
    {"grown, the call in its place", withCall(kLongLog.substr(0, 6400), 6400), kLongLog,
     std::nullopt, {NodeAction::kCount, 6400, StartReason::kContinues}, false},
    {"its start trimmed in place: the call found once", withCall(kLongLog, 6400), kTrimmed,
     5120, {NodeAction::kCount, 5120, StartReason::kCallFound}, true},
    {"the call found where it was under another start", withCall(kLongLog, 6400),
     replaced(kLongLog, 10, 'x'), 6400, {NodeAction::kCount, 6400, StartReason::kCallFound}, true},
    {"a cut tail: the same start, shorter than the offset", withCall(kLongLog, 6400),
     kLongLog.substr(0, 6000), std::nullopt,
     {NodeAction::kPassOver, 0, StartReason::kShorterThanOffset}, true},
    {"an edited call under the same start", withCall(kLongLog, 6400),
     replaced(kLongLog, 6300, '-'), std::nullopt,
     {NodeAction::kPassOver, 0, StartReason::kLastCallDiffers}, true},
    {"a new log: neither its start nor the call", withCall(kLongLog, 6400), calls(200, 40),
     std::nullopt, {NodeAction::kCount, 0, StartReason::kHeadDiffers}, true},
    {"a new shorter log", withCall(kLongLog, 6400), calls(200, 3), std::nullopt,
     {NodeAction::kCount, 0, StartReason::kShorterThanHead}, true},
    {"emptied", withCall(kLongLog, 6400), "", std::nullopt,
     {NodeAction::kCount, 0, StartReason::kShorterThanHead}, true},
};

// With the last call remembered, its place decides before the start does.
TEST(PositionDecisionTest, WhereACountWithItsLastCallStarts) {
  for (const CallCase& c : kCallCases) {
    const NodePosition& p = c.line.position;
    // The `length` bytes that end at the offset, cut to what the log still has. With offset 6400
    // and a log of 6000 bytes both ends become 6000, giving an empty text instead of a `substr`
    // past the end.
    auto at = [&](uint64_t length) {
      uint64_t start = std::min<uint64_t>(p.offset - length, c.log.size());
      return std::string_view(c.log).substr(start, std::min<uint64_t>(p.offset, c.log.size()) - start);
    };
    LogGlance glance{true, c.log.size(), std::string(headOf(c.log)),
                     std::string(at(p.lastLineLength)), std::string(at(p.call->length)),
                     std::nullopt};
    // Asked while `callFound` is still empty, as before a search. The result is then filled in
    // from the table; no search runs here.
    EXPECT_EQ(needsCallSearch(p, glance), c.searched) << c.what;
    glance.callFound = c.callFound;
    NodeStart start = decideNodeStart(c.line, glance);
    EXPECT_EQ(start.action, c.start.action) << c.what;
    EXPECT_EQ(start.from, c.start.from) << c.what;
    EXPECT_EQ(start.reason, c.start.reason) << c.what;
  }
}

// What the glance found of a log whose last call is not in its place:
// the offset carried over other line ends, or the calls recognised by the
// prints kept, decide before the start does.
TEST(PositionDecisionTest, WhereACountOfALogRewrittenOrCutBackStarts) {
  // 6400 bytes hold 50 calls of two lines, hence 100 lines. The kept print is that of the last
  // call counted, bytes 6272 to 6399.
  Remembered line = withCall(kLongLog, 6400);
  line.position.lines = 100;
  line.position.lastRunCalls = {callPrintOf(std::string_view(kLongLog).substr(6272, 128))};
  auto recognised = [](uint64_t end, bool last, std::optional<uint64_t> next,
                       std::optional<uint64_t> newCall) {
    return RecognisedCalls{end, 3, last, next, newCall};
  };
  // With the calls recognised up to 5120, a new call at 5300 is preferred to the next place at
  // 5900, and 5900 is used when there is no new call. With neither, the count starts at 5120 if
  // the last counted call was recognised, and otherwise the node waits.
  const struct {
    const char* what;
    std::string log;
    std::optional<uint64_t> carried;
    std::optional<RecognisedCalls> recognised;
    NodeStart start;
  } cases[] = {
      {"other line ends, the offset carried", calls(200, 40), 6300, std::nullopt,
       {NodeAction::kCount, 6300, StartReason::kLineEndsChanged}},
      {"cut back: the last call counted recognised", kLongLog.substr(0, 6000), std::nullopt,
       recognised(5120, true, std::nullopt, std::nullopt),
       {NodeAction::kCount, 5120, StartReason::kCallsRecognised, 5120}},
      {"cut back inside a call, a new call after the fragment", kLongLog.substr(0, 6000),
       std::nullopt, recognised(5120, false, 5900, 5300),
       {NodeAction::kCount, 5300, StartReason::kCallsRecognised, 5120}},
      {"cut back, no call begins after the calls recognised", replaced(kLongLog, 6300, '-'),
       std::nullopt, recognised(5120, false, 5900, std::nullopt),
       {NodeAction::kCount, 5900, StartReason::kCallsRecognised, 5120}},
      {"cut back, the call after them not ended", kLongLog.substr(0, 6000), std::nullopt,
       recognised(5120, false, std::nullopt, std::nullopt),
       {NodeAction::kPassOver, 0, StartReason::kCallsRecognisedWait, 5120}},
      {"cut back, nothing recognised", kLongLog.substr(0, 6000), std::nullopt, std::nullopt,
       {NodeAction::kPassOver, 0, StartReason::kShorterThanOffset}},
      {"a new log, nothing recognised", calls(200, 3), std::nullopt, std::nullopt,
       {NodeAction::kCount, 0, StartReason::kShorterThanHead}},
  };
  for (const auto& c : cases) {
    const NodePosition& p = line.position;
    // The empty texts stand for a last line and a last call that no longer match at the offset.
    LogGlance glance{true, c.log.size(), std::string(headOf(c.log)), "", "", std::nullopt};
    glance.carried = c.carried;
    glance.recognised = c.recognised;
    // Compares the whole start, including the end of the recognised calls, which the other loops
    // leave out.
    EXPECT_EQ(decideNodeStart(line, glance), c.start) << c.what;
    if (!c.carried) EXPECT_TRUE(needsRecognition(p, glance)) << c.what;
  }
  // Waiting for an unfinished call passes the node over too, yet must not fail a strict run,
  // unlike the reasons below.
  EXPECT_FALSE(failsStrictRun(StartReason::kCallsRecognised));
  EXPECT_FALSE(failsStrictRun(StartReason::kCallsRecognisedWait));
  EXPECT_FALSE(failsStrictRun(StartReason::kLineEndsChanged));
  for (StartReason reason : {StartReason::kShorterThanOffset, StartReason::kLastCallDiffers}) {
    // Each choice with what it costs.
    std::string text = startReasonText(reason, 7);
    // The wording is pinned exactly, node number included, so a change to the message must be made
    // here as well.
    EXPECT_NE(text.find("run venkalo --mark-counted=7 once (the calls it gained since the last "
                        "count are never counted)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("run venkalo --new-only --count-from-start=7 once (the calls in it counted "
                        "before are then counted again)"),
              std::string::npos)
        << text;
  }
}

TEST(PositionDecisionTest, WhereACountStarts) {
  for (const StartCase& c : kStartCases) {
    LogGlance glance{c.present, c.log.size(), std::string(headOf(c.log)), {}};
    if (c.line.kind == Remembered::Kind::kPosition) {
      const NodePosition& p = c.line.position;
      // Same clipping as above: a log of 6399 bytes counted to 6400 yields 63 of the separator's
      // 64 bytes.
      uint64_t start = std::min<uint64_t>(p.offset - p.lastLineLength, c.log.size());
      glance.lastLine = std::string_view(c.log).substr(
          start, std::min<uint64_t>(p.offset, c.log.size()) - start);
    }
    NodeStart start = decideNodeStart(c.line, glance);
    EXPECT_EQ(start.action, c.start.action) << c.what;
    EXPECT_EQ(start.from, c.start.from) << c.what;
    EXPECT_EQ(start.reason, c.start.reason) << c.what;
  }
}

TEST(PositionDecisionTest, PassingOverFailsAStrictRunAndIsTold) {
  for (StartReason reason : {StartReason::kShorterThanOffset, StartReason::kLastLineDiffers,
                             StartReason::kLastCallDiffers, StartReason::kDamagedLine,
                             StartReason::kUnclaimedLine}) {
    EXPECT_TRUE(failsStrictRun(reason));
    EXPECT_TRUE(isToldOf(reason));
    EXPECT_NE(startReasonText(reason).find("passed over"), std::string::npos);
  }
  // A rotated log is told of without failing the run, because counting it from its start is the
  // normal outcome.
  for (StartReason reason : {StartReason::kHeadDiffers, StartReason::kShorterThanHead}) {
    EXPECT_FALSE(failsStrictRun(reason));
    EXPECT_TRUE(isToldOf(reason));
    EXPECT_NE(startReasonText(reason).find("counted from its start"), std::string::npos);
  }
  EXPECT_FALSE(failsStrictRun(StartReason::kCallFound));
  EXPECT_TRUE(isToldOf(StartReason::kCallFound));
  for (StartReason reason :
       {StartReason::kFirstCount, StartReason::kContinues, StartReason::kLogMissing}) {
    EXPECT_FALSE(failsStrictRun(reason));
    EXPECT_FALSE(isToldOf(reason));
  }
}

TEST(PositionDecisionTest, NothingCountedLeavesNoLine) {
  EXPECT_EQ(positionAfterCount(0, "abc", "", "CALLER1"), std::nullopt);
  std::optional<NodePosition> p = positionAfterCount(1280, headOf(kLog), kSeparator, "CALLER1");
  ASSERT_TRUE(p);
  // kLog is under 4 KiB, so its head hash equals the hash of the whole log. The last line's length
  // includes CR and LF.
  EXPECT_EQ(p->headLength, 1280u);
  EXPECT_EQ(p->headHash, contentHash(kLog));
  EXPECT_EQ(p->lastLineLength, 64u);
  EXPECT_EQ(p->lastLineHash, contentHash(kSeparator));
}

// `found` is the fingerprint of VENKALO.DAT as it is now, empty when there is no such file.
struct CommitCase {
  const char* what;
  std::optional<CommitRecord> record;
  std::optional<FileFingerprint> found;
  CommitChoice choice;
};

// kNew and kOther share a size, so only the hash separates them.
const FileFingerprint kOld{100, 1}, kNew{120, 2}, kOther{120, 3};

// When both fingerprints in the record match, the lines after the save win. A missing file means
// "before" only if the record says there was none before; otherwise it is unmatched.
const CommitCase kCommitCases[] = {
    {"the save finished", CommitRecord{kOld, kNew}, kNew, CommitChoice::kAfter},
    {"it stopped before VENKALO.DAT was replaced", CommitRecord{kOld, kNew}, kOld,
     CommitChoice::kBefore},
    {"the first save stopped early", CommitRecord{std::nullopt, kNew}, std::nullopt,
     CommitChoice::kBefore},
    {"a save that changed nothing", CommitRecord{kOld, kOld}, kOld, CommitChoice::kAfter},
    {"a hand edit or a restored backup", CommitRecord{kOld, kNew}, kOther,
     CommitChoice::kAfterUnmatched},
    {"the same hash but another size", CommitRecord{kOld, kNew}, FileFingerprint{121, 2},
     CommitChoice::kAfterUnmatched},
    {"VENKALO.DAT removed", CommitRecord{kOld, kNew}, std::nullopt,
     CommitChoice::kAfterUnmatched},
    {"no record", std::nullopt, kNew, CommitChoice::kAfterNoRecord},
};

TEST(PositionDecisionTest, WhichLinesHold) {
  for (const CommitCase& c : kCommitCases) {
    EXPECT_EQ(decideCommit(c.record, c.found), c.choice) << c.what;
  }
  // Pins the hash to a fixed value, since hashes written to a file must still compare equal when
  // read later. The extra parentheses keep the macro from splitting at the comma.
  EXPECT_EQ(fingerprintOf("foobar"), (FileFingerprint{6, 0x85944171f73967e8u}));
}

// Lines as read, without the line numbers of their damage.
NodeLines withoutLineNumbers(NodeLines lines) {
  // A damaged line is written back at another place in the file, so its number changes though its
  // content does not.
  for (auto& entry : lines) {
    for (DamagedLine& damage : entry.second.damage) damage.lineNumber = 0;
  }
  return lines;
}

// A save's file, read back, gives the lines before it or after it: a node
// counted on, a node counted for the first time, a node whose line is
// dropped, a damaged node and an unchanged one.
TEST(PositionDecisionTest, ASaveCanBeTakenBackAfterACrash) {
  // Offsets must lie between 64 and 1280: the reader rejects a last line longer than the offset,
  // or a head shorter than an offset below 4 KiB.
  auto at = [](uint64_t offset) {
    return NodeLine{positionAfterCount(offset, headOf(kLog), kSeparator, "CALLER"), {}};
  };
  // The "x" makes the offset no whole number, so node 4 gets damage and no position.
  PositionFile damaged = parsePositionFile("node 4 offset 12x\r\n");
  // Node 1 moves on, node 2 is new, node 3 is dropped, and nodes 4 and 5 stay equal.
  NodeLines held = {{1, at(640)}, {3, at(128)}, {4, damaged.nodes[4]}, {5, at(256)}};
  NodeLines next = {{1, at(1280)}, {2, at(128)}, {4, damaged.nodes[4]}, {5, at(256)}};
  CommitRecord record{kOld, kNew};
  PositionFile file = parsePositionFile(positionFileText(fileForSave(held, next, {}, record)));
  EXPECT_EQ(file.commit, record);
  // Node 2 had no line before, and that absence has to be recorded too, or going back would keep
  // its new line.
  EXPECT_EQ(file.before.size(), 3u);  // nodes 1, 2 and 3 changed
  held = withoutLineNumbers(held);
  next = withoutLineNumbers(next);
  EXPECT_TRUE(withoutLineNumbers(linesThatHold(file, CommitChoice::kAfter)) == next);
  EXPECT_TRUE(withoutLineNumbers(linesThatHold(file, CommitChoice::kAfterUnmatched)) == next);
  EXPECT_TRUE(withoutLineNumbers(linesThatHold(file, CommitChoice::kBefore)) == held);
}

}  // namespace
}  // namespace venkalo
