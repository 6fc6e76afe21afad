#include "stats/position_file.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "stats/content_hash.h"
#include "textio/ascii.h"
#include "textio/file_channel.h"

namespace venkalo {

namespace {

// What a damaged line kept in memory costs, in bytes.
std::size_t costOf(const DamagedLine& damage) {
  return sizeof(DamagedLine) + damage.text.size() + damage.problem.size() + damage.rest.size();
}

// The bytes a damaged line keeps once the room is spent: enough to name it,
// never enough to make a line of the file of it (the shortest is longer).
constexpr std::size_t kBytesKeptWhenFull = 16;

// Keeps `damage` in `list` while the file's room for damaged lines lasts.
// Past it the line is dropped and counted, but the first damaged line of a
// node, or of a list that must not be empty (`firstOfNode`), is kept cut to
// kBytesKeptWhenFull bytes: still damaged, its node still passed over.
void keepDamage(PositionFile& file, std::vector<DamagedLine>& list, DamagedLine damage,
                bool firstOfNode = false) {
  std::size_t cost = costOf(damage);
  if (cost <= file.damageRoom) {
    file.damageRoom -= cost;
    list.push_back(std::move(damage));
    return;
  }
  ++file.damageDropped;
  if (!firstOfNode) return;
  for (std::string* bytes : {&damage.text, &damage.rest}) {
    if (bytes->size() > kBytesKeptWhenFull) bytes->resize(kBytesKeptWhenFull);
    bytes->shrink_to_fit();
  }
  list.push_back(std::move(damage));
}

constexpr char kEndOfFile = '\x1a';

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The items of one line, left to right; `rest` is what follows an item.
class LineItems {
 public:
  // Holds only a view, so the text must outlive this object and its items. A copy keeps its own
  // place, which serves to look one item ahead.
  explicit LineItems(std::string_view line) : line_(line) {}

  // The next item, or the empty text at the end of the line.
  std::string_view next() {
    skipBlanks();
    std::size_t start = at_;
    while (at_ < line_.size() && !isBlank(line_[at_])) at_++;
    return line_.substr(start, at_ - start);
  }
  // Everything after the current place, the blanks before it dropped.
  std::string_view remainder() {
    skipBlanks();
    return line_.substr(at_);
  }
  // The blanks in front stay, unlike in remainder(): written back behind a node number, they are
  // what parts the two.
  std::string_view rest() const { return line_.substr(at_); }
  bool atEnd() {
    skipBlanks();
    return at_ == line_.size();
  }

 private:
  void skipBlanks() {
    while (at_ < line_.size() && isBlank(line_[at_])) at_++;
  }

  std::string_view line_;
  std::size_t at_ = 0;
};

std::optional<uint64_t> parseCount(std::string_view text) {
  // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so the loop cannot
  // overflow. Leading zeros count as digits here.
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return value;
}

std::optional<int16_t> parseNode(std::string_view text) {
  std::optional<uint64_t> value = parseCount(text);
  if (!value || *value < 1 || *value > 32767) return std::nullopt;
  return static_cast<int16_t>(*value);
}

// A line's fault, as the diagnostic names it.
struct Fault {
  std::string problem;
};

// The items after "node N": offset ... log NAME.
std::optional<NodePosition> parsePosition(LineItems& items, Fault& fault) {
  // These helpers take one item each and set the fault on a mismatch. A line that stops early
  // hands them an empty item, which fails the same way.
  auto expect = [&](const char* word) {
    if (items.next() == word) return true;
    fault.problem = std::string("the word ") + word + " expected";
    return false;
  };
  auto count = [&](const char* what) -> std::optional<uint64_t> {
    std::optional<uint64_t> value = parseCount(items.next());
    if (!value) fault.problem = std::string(what) + " is not a whole number";
    return value;
  };
  auto hash = [&](const char* what) -> std::optional<uint64_t> {
    std::optional<uint64_t> value = parseHashText(items.next());
    if (!value) fault.problem = std::string(what) + " is not 16 hex digits";
    return value;
  };
  NodePosition position;
  std::optional<uint64_t> offset, headLength, headHash, lastLength, lastHash;
  // The chain reads strictly left to right and stops at the first failure, so the fault names the
  // earliest mistake and all five values are present below.
  if (!expect("offset") || !(offset = count("the offset")) || !expect("head") ||
      !(headLength = count("the head length")) || !(headHash = hash("the head hash")) ||
      !expect("last") || !(lastLength = count("the last line's length")) ||
      !(lastHash = hash("the last line's hash"))) {
    return std::nullopt;
  }
  if (!items.atEnd() && !expect("log")) return std::nullopt;
  position.offset = *offset;
  position.headHash = *headHash;
  position.lastLineHash = *lastHash;
  position.logName = std::string(items.remainder());
  // Offset 64 allows a head of 64 to 4096 and refuses 63; offset 9000 allows 4096 alone.
  if (*headLength > kHeadLength || *headLength < std::min<uint64_t>(*offset, kHeadLength)) {
    fault.problem = "the head length does not fit the offset";
    return std::nullopt;
  }
  // The last line ends at the offset and cannot begin before byte 0, so offset 64 allows 16 to 64.
  bool lastFits = *offset == 0 ? *lastLength == 0
                               : *lastLength >= kShortestCutLine && *lastLength <= *offset;
  if (!lastFits) {
    fault.problem = "the last line's length does not fit the offset";
    return std::nullopt;
  }
  position.headLength = static_cast<uint32_t>(*headLength);
  position.lastLineLength = static_cast<uint32_t>(*lastLength);
  return position;
}

std::optional<FileFingerprint> parseFingerprint(LineItems& items, Fault& fault) {
  std::optional<uint64_t> size = parseCount(items.next());
  std::optional<uint64_t> hash = parseHashText(items.next());
  if (!size || !hash) {
    fault.problem = "a file size and a hash expected";
    return std::nullopt;
  }
  return FileFingerprint{*size, *hash};
}

std::optional<CommitRecord> parseCommit(LineItems& items, Fault& fault) {
  CommitRecord record;
  if (items.next() != "before") {
    fault.problem = "the word before expected";
    return std::nullopt;
  }
  // Looks ahead on a copy, because an item other than "none" should be the size, which
  // parseFingerprint must still find unread.
  LineItems ahead = items;
  if (ahead.next() == "none") {
    items = ahead;
  } else if (!(record.before = parseFingerprint(items, fault))) {
    return std::nullopt;
  }
  if (items.next() != "after") {
    fault.problem = "the word after expected";
    return std::nullopt;
  }
  std::optional<FileFingerprint> after = parseFingerprint(items, fault);
  if (!after) return std::nullopt;
  if (!items.atEnd()) {
    fault.problem = "more than the record on the line";
    return std::nullopt;
  }
  record.after = *after;
  return record;
}

// Adds a node's line: its position, or its damage when `damage` names a
// problem. A second line for the same node damages the node.
void addNodeLine(PositionFile& file, NodeLines& lines, int16_t node,
                 std::optional<NodePosition> position, DamagedLine damage) {
  auto [entry, fresh] = lines.try_emplace(node);
  NodeLine& line = entry->second;
  if (!fresh) {
    damage.problem = "a second line for node " + std::to_string(node);
    keepDamage(file, line.damage, std::move(damage), !line.damaged());
  } else if (damage.problem.empty()) {
    line.position = std::move(position);
  } else {
    keepDamage(file, line.damage, std::move(damage), true);
  }
}

// The "call" and "file" lines as read, before they join their nodes.
struct ExtraLines {
  std::map<int16_t, std::pair<CallPrint, DamagedLine>> calls;
  std::map<int16_t, std::pair<FileIdentity, DamagedLine>> files;
  std::map<int16_t, uint64_t> lines;  // "#lines"; a node with two has none
  std::map<int16_t, uint64_t> openings;  // "#opening"
  std::map<int16_t, bool> linesTwice;
  std::map<int16_t, std::vector<CallPrint>> lastRunCalls, runBeforeCalls;
};

// "#lines N COUNT" and "#calls N AGE LENGTH HASH ...": lines a reader that
// does not know them skips as comments; one that does not read is skipped
// here too, since without them a node is checked as it was before them.
void parseCommentLine(ExtraLines& extra, std::string_view keyword, LineItems& items) {
  std::optional<int16_t> node = parseNode(items.next());
  if (!node) return;
  if (keyword == "#opening") {
    std::optional<uint64_t> hash = parseHashText(items.next());
    if (hash && items.atEnd()) extra.openings[*node] = *hash;
    return;
  }
  if (keyword == "#lines") {
    std::optional<uint64_t> count = parseCount(items.next());
    if (!count || !items.atEnd()) return;
    if (!extra.lines.try_emplace(*node, *count).second) extra.linesTwice[*node] = true;
    return;
  }
  std::string_view age = items.next();
  if (age != "1" && age != "2") return;
  std::vector<CallPrint> prints;
  while (!items.atEnd()) {
    std::optional<uint64_t> length = parseCount(items.next());
    std::optional<uint64_t> hash = parseHashText(items.next());
    if (!length || !hash || *length < kShortestCutLine || *length > kLongestCall) return;
    prints.push_back({*length, *hash});
  }
  auto& kept = age == "1" ? extra.lastRunCalls[*node] : extra.runBeforeCalls[*node];
  kept.insert(kept.end(), prints.begin(), prints.end());
}

// At most kKeptCalls prints of a node, the newest.
void keepNewest(std::vector<CallPrint>& prints, std::size_t room) {
  if (prints.size() > room) prints.erase(prints.begin(), prints.end() - static_cast<std::ptrdiff_t>(room));
}

void parseExtra(PositionFile& file, ExtraLines& extra, bool call, LineItems& items,
                DamagedLine damage) {
  std::string keyword = call ? "call" : "file";
  std::optional<int16_t> node = parseNode(items.next());
  std::optional<uint64_t> first = node ? parseCount(items.next()) : std::nullopt;
  std::optional<uint64_t> second;
  if (first) second = call ? parseHashText(items.next()) : parseCount(items.next());
  if (!node || !first || !second || !items.atEnd()) {
    damage.problem = call ? "a node number, a length and a hash expected"
                          : "a node number, a device and an inode expected";
    keepDamage(file, file.extraDamage, std::move(damage));
    return;
  }
  bool fresh = call ? extra.calls.try_emplace(*node, CallPrint{*first, *second}, damage).second
                    : extra.files.try_emplace(*node, FileIdentity{*first, *second}, damage).second;
  if (!fresh) {
    damage.problem = "a second \"" + keyword + "\" line for node " + std::to_string(*node);
    keepDamage(file, file.extraDamage, std::move(damage));
  }
}

// Each "call" and "file" line joins its node's position in `lines`.
void joinExtra(PositionFile& file, NodeLines& lines, ExtraLines& extra) {
  auto positionOf = [&](int16_t node) -> NodePosition* {
    auto found = lines.find(node);
    if (found == lines.end() || found->second.damaged() || !found->second.position) {
      return nullptr;
    }
    return &*found->second.position;
  };
  for (auto& [node, entry] : extra.calls) {
    NodePosition* p = positionOf(node);
    const CallPrint& call = entry.first;
    if (p == nullptr) {
      entry.second.problem = "no usable \"node\" line for node " + std::to_string(node);
    } else if (call.length < kShortestCutLine || call.length > p->offset ||
               call.length > kLongestCall || call.length < p->lastLineLength) {
      entry.second.problem = "the call's length does not fit node " + std::to_string(node) +
                             "'s offset";
    } else {
      p->call = call;
      continue;
    }
    keepDamage(file, file.extraDamage, std::move(entry.second));
  }
  for (const auto& [node, count] : extra.lines) {
    NodePosition* p = positionOf(node);
    if (p != nullptr && !extra.linesTwice.count(node) && count <= p->offset) p->lines = count;
  }
  for (const auto& [node, hash] : extra.openings) {
    NodePosition* p = positionOf(node);
    if (p != nullptr && p->call) p->callOpening = hash;
  }
  for (auto& [node, prints] : extra.lastRunCalls) {
    if (NodePosition* p = positionOf(node)) {
      keepNewest(prints, kKeptCalls);
      p->lastRunCalls = std::move(prints);
    }
  }
  for (auto& [node, prints] : extra.runBeforeCalls) {
    if (NodePosition* p = positionOf(node)) {
      keepNewest(prints, kKeptCalls - p->lastRunCalls.size());
      p->runBeforeCalls = std::move(prints);
    }
  }
  for (auto& [node, entry] : extra.files) {
    NodePosition* p = positionOf(node);
    if (p == nullptr) {
      entry.second.problem = "no usable \"node\" line for node " + std::to_string(node);
      keepDamage(file, file.extraDamage, std::move(entry.second));
    } else {
      p->file = entry.first;
    }
  }
}

}  // namespace

// The "call" and "file" lines read so far, for the "node" and the "before"
// lines, until they join their nodes at the end of the file.
struct PositionExtras {
  ExtraLines nodes;
  ExtraLines before;
};

namespace {

void parseLine(PositionFile& file, PositionExtras& extras, int lineNumber,
               std::string_view text) {
  ExtraLines& extra = extras.nodes;
  ExtraLines& extraBefore = extras.before;
  LineItems items(text);
  std::string_view keyword = items.next();
  if (keyword == "#lines" || keyword == "#calls" || keyword == "#opening") {
    parseCommentLine(extra, keyword, items);
    return;
  }
  if (keyword.empty() || keyword.front() == '#') return;
  DamagedLine damage{lineNumber, std::string(text), "", std::string(text)};
  Fault fault;
  if (keyword == "call" || keyword == "file") {
    parseExtra(file, extra, keyword == "call", items, std::move(damage));
    return;
  }
  if (keyword == "before-call" || keyword == "before-file") {
    parseExtra(file, extraBefore, keyword == "before-call", items, std::move(damage));
    return;
  }
  if (keyword == "dat") {
    std::optional<CommitRecord> record = parseCommit(items, fault);
    bool second = file.commit || !file.commitDamage.empty();
    if (record && !second) {
      file.commit = record;
      return;
    }
    damage.problem = second ? "a second \"dat\" line" : fault.problem;
    file.commit.reset();
    keepDamage(file, file.commitDamage, std::move(damage), file.commitDamage.empty());
    return;
  }
  if (keyword != "node" && keyword != "before") {
    damage.problem = "not a line of this file";
    keepDamage(file, file.unclaimed, std::move(damage), file.unclaimed.empty());
    return;
  }
  std::optional<int16_t> node = parseNode(items.next());
  if (!node) {
    damage.problem = "no node number from 1 to 32767";
    keepDamage(file, file.unclaimed, std::move(damage), file.unclaimed.empty());
    return;
  }
  damage.rest = std::string(items.rest());
  bool before = keyword == "before";
  NodeLines& lines = before ? file.before : file.nodes;
  if (before) {
    LineItems ahead = items;
    if (ahead.next() == "none" && ahead.atEnd()) {
      addNodeLine(file, lines, *node, std::nullopt, std::move(damage));
      return;
    }
  }
  std::optional<NodePosition> position = parsePosition(items, fault);
  if (!position) damage.problem = "node " + std::to_string(*node) + ": " + fault.problem;
  addNodeLine(file, lines, *node, std::move(position), std::move(damage));
}

}  // namespace

// Lines end at LF, a CR directly before it going with it; a last line may
// have no line end. Nothing after a 0x1A is read.
void PositionFileReader::add(std::string_view piece) {
  if (ended_) return;
  if (std::size_t end = piece.find(kEndOfFile); end != std::string_view::npos) {
    piece = piece.substr(0, end);
    ended_ = true;
  }
  while (!piece.empty()) {
    std::size_t lf = piece.find('\n');
    std::string_view part = piece.substr(0, lf);
    if (!part.empty()) {
      std::size_t room = kLongestText - std::min(kLongestText, line_.size());
      line_.append(part.substr(0, room));
      crKept_ = part.back() == '\r' && part.size() <= room;
      pending_ = true;
    }
    if (lf == std::string_view::npos) return;
    if (crKept_) line_.pop_back();
    endLine();
    piece.remove_prefix(lf + 1);
  }
}

void PositionFileReader::endLine() {
  if (!extras_) extras_ = std::make_shared<PositionExtras>();
  parseLine(file_, *extras_, ++lineNumber_, line_);
  line_.clear();
  pending_ = crKept_ = false;
}

PositionFile PositionFileReader::finish() {
  if (pending_) {
    crKept_ = false;  // the last line's CR stays without its LF
    endLine();
  }
  if (extras_) {
    joinExtra(file_, file_.nodes, extras_->nodes);
    joinExtra(file_, file_.before, extras_->before);
    extras_.reset();
  }
  return std::move(file_);
}

}  // namespace venkalo
