// The file VENKALO.POS: how far each node's caller log has been counted, and
// the record of the last save, read leniently and written as CR LF text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textio/os_file.h"

namespace venkalo {

// The file is text a sysop can read and edit, one item per line, CR LF line
// ends (LF alone is read too; a 0x1A byte ends the file). Blank lines and
// lines whose first non-blank is "#" are ignored. Items are separated by
// blanks or tabs; numbers are decimal, hashes 16 hex digits (ContentHash).
//
//   node N offset O head HL HH last LL LH log NAME
//       Node N (1 to 32767) has counted its log up to byte O: the byte after
//       the last cut line counted. HH is the hash of the log's first HL bytes
//       (its first 4096, or all of it when it held fewer); LH the hash of the
//       LL bytes that end at O, the cut line counted last with its CR LF (or LF).
//       NAME, the rest of the line, is the log as found, for the reader only
//       (bytes below 0x20 and 0x7F are written as \xNN); lines are matched by
//       node number. Always: HL <= 4096, HL >= the smaller of O and 4096,
//       and LL = 0 when O = 0, otherwise 15 <= LL <= O.
//   call N LENGTH HASH
//       The last call node N counted: the LENGTH bytes that end at its
//       offset, from the end of the cut line before it (at most the last
//       65536), and their hash; 15 <= LENGTH <= O. With it the count goes on
//       where that call is found, also when the log's start was trimmed.
//   file N DEVICE INODE
//       The identity of node N's log when it was counted (on Windows the
//       volume serial number and the file index), by which a log renamed
//       away is found again.
//   before-call N ...      and      before-file N ...
//       The same for node N's "before" line.
//   #lines N COUNT      and      #before-lines N COUNT
//       How many LF bytes node N's log held before its offset: when the log
//       is rewritten with the other line ends, its offset is found again
//       after that many lines. Written as a comment, which a reader that
//       does not know the line skips.
//   #opening N HASH
//       The hash of the first line of node N's last call counted (see "call"),
//       by which that call edited in place is told from a call written anew.
//   #calls N AGE LENGTH HASH LENGTH HASH ...
//       Prints of calls node N counted, oldest first, as "call" keeps the
//       last one's: AGE 1 for the last run that counted calls on it, 2 for
//       the run before that. By them a log cut back below its offset and
//       written again (restored from an older copy, trimmed at its end) is
//       counted on after the calls it still holds. A node may have several
//       such lines of one age; together at most kKeptCalls prints. A
//       comment too; one that does not read is skipped.
//       A node without these lines (a file written before them) is checked
//       by its "node" line alone, and gets them at its next save; one that
//       does not read, or names a node without a "node" line, is told of
//       and not used.
//   dat before S H after S H
//       The last save: VENKALO.DAT as it was before it (S bytes, hash H, or
//       "none" when there was none) and as the save wrote it.
//   before N offset ... log NAME      or      before N none
//       The line of node N before that save, for each node whose line it
//       changed ("none": the node had no line).
//
// A line that breaks these rules is damaged: it is named, and its node (when
// its node number can be read) is passed over, never counted on a guess.

// The last call counted: its length and hash.
struct CallPrint {
  uint64_t length = 0;
  uint64_t hash = 0;
  bool operator==(const CallPrint&) const = default;
};

// Where a node's count stands.
struct NodePosition {
  uint64_t offset = 0;          // O: counted up to here
  uint32_t headLength = 0;      // HL and HH: the log's start
  uint64_t headHash = 0;
  uint32_t lastLineLength = 0;  // LL and LH: the cut line ending at O
  uint64_t lastLineHash = 0;
  std::string logName;          // NAME, as read (escapes not undone)
  std::optional<CallPrint> call;     // its "call" line
  std::optional<FileIdentity> file;  // its "file" line: the log's identity
  std::optional<uint64_t> lines;     // its "#lines" line: LF bytes before O
  std::optional<uint64_t> callOpening;  // "#opening": the last call's first line
  std::vector<CallPrint> lastRunCalls;    // "#calls N 1", oldest first
  std::vector<CallPrint> runBeforeCalls;  // "#calls N 2", oldest first
  bool operator==(const NodePosition&) const = default;
};

inline constexpr uint32_t kHeadLength = 4096;
inline constexpr uint32_t kShortestCutLine = 15;  // fourteen asterisks, LF (a Unix log)
inline constexpr uint64_t kLongestCall = 65536;    // the most of a call kept
inline constexpr std::size_t kKeptCalls = 256;     // call prints kept per node

// A line that does not read as the file's rules say.
struct DamagedLine {
  int lineNumber = 0;    // counted from 1
  std::string text;      // the line as read, without its line end
  std::string problem;   // what is wrong with it
  std::string rest;      // what follows the node number (the whole text when
                         // no node number could be read): written back after it
  bool operator==(const DamagedLine&) const = default;
};

// What the file says for one node: a position, damaged lines, or (in the
// record of the last save only) neither, for a node that had no line.
struct NodeLine {
  std::optional<NodePosition> position;
  std::vector<DamagedLine> damage;
  bool damaged() const { return !damage.empty(); }
  // Neither: "before N none".
  bool none() const { return !position && !damaged(); }
  bool operator==(const NodeLine&) const = default;
};

using NodeLines = std::map<int16_t, NodeLine>;

// VENKALO.DAT as one save found or left it.
struct FileFingerprint {
  uint64_t size = 0;
  uint64_t hash = 0;
  bool operator==(const FileFingerprint&) const = default;
};

struct CommitRecord {
  std::optional<FileFingerprint> before;  // none: no VENKALO.DAT before it
  FileFingerprint after;
  bool operator==(const CommitRecord&) const = default;
};

// The largest VENKALO.POS a board of `nodes` nodes reads: 1 MiB and 256
// bytes a node. A run writes it under half of that.
inline constexpr uint64_t kPositionFileBase = 1024 * 1024;
inline constexpr uint64_t kPositionFileBytesPerNode = 256;
constexpr uint64_t positionFileBound(int nodes) {
  return kPositionFileBase + kPositionFileBytesPerNode * static_cast<uint64_t>(nodes > 0 ? nodes : 0);
}

struct PositionFile {
  NodeLines nodes;                     // "node" lines
  std::vector<DamagedLine> unclaimed;  // damaged lines that name no node
  std::optional<CommitRecord> commit;  // the "dat" line, when it reads cleanly
  std::vector<DamagedLine> commitDamage;  // "dat" lines that do not
  std::vector<DamagedLine> extraDamage;   // "call" and "file" lines not used
  NodeLines before;                    // "before" lines
  // The memory that damaged lines may still take, and how many were
  // dropped once it was spent (the first of a node, or of the unclaimed or
  // "dat" lines, kept without its bytes).
  std::size_t damageRoom = SIZE_MAX;
  long damageDropped = 0;
};

struct PositionExtras;

// PositionFileReader: parses the file as its bytes stream by, a piece at a
// time; it reads every line and never fails for the file as a whole. A line keeps at most kLongestText
// bytes, the rest up to its end dropped, so no file is held in memory.
class PositionFileReader {
 public:
  // Damaged lines are kept in at most `damageRoom` bytes of memory.
  explicit PositionFileReader(std::size_t damageRoom = SIZE_MAX) { file_.damageRoom = damageRoom; }
  void add(std::string_view piece);
  // The file, once every piece has been added.
  PositionFile finish();

 private:
  void endLine();

  PositionFile file_;
  std::string line_;        // the line so far, without what was dropped
  bool pending_ = false;    // bytes came since the last line end
  bool crKept_ = false;     // the last byte came, a CR, and was kept
  bool ended_ = false;      // a 0x1A ended the file
  int lineNumber_ = 0;
  std::shared_ptr<PositionExtras> extras_;  // "call" and "file" lines read
};

// The bytes of the file: a comment saying how to recount a log, the node
// lines in node order (damaged ones as they were read), the unclaimed lines,
// then the record of the save. Damaged "dat" lines are not written again.
std::string positionFileText(const PositionFile& file);

// The most bytes VENKALO.POS may take for `nodes` node lines.
std::size_t positionFileBound(std::size_t nodes);

// Drops call prints, the oldest of each node first and one node after the
// other, until the file's text takes at most `bound` bytes (or no print is
// left): the prints are a help, the node lines the count itself.
void keepPrintsWithin(PositionFile& file, std::size_t bound);

}  // namespace venkalo
