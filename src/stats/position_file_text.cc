// Writing VENKALO.POS: the text of a PositionFile, CR LF line ends, in the
// form position_file.h describes and PositionFileReader reads back.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "stats/content_hash.h"
#include "stats/position_file.h"

namespace venkalo {
namespace {

// Escapes the bytes that could end the line or the file; CR, LF and 0x1A are all below 0x20. Byte
// 0x1B has the halves 1 and 11, written as 1B. A backslash goes out as it is, so a name already
// escaped is not changed by another save.
void appendName(std::string& out, std::string_view name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Unsigned, because a byte of 0x80 or more could be negative as a plain char and pass for a
  // control byte.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
}

void appendPosition(std::string& out, const NodePosition& p) {
  out += " offset " + std::to_string(p.offset) + " head " + std::to_string(p.headLength) + " " +
         hashText(p.headHash) + " last " + std::to_string(p.lastLineLength) + " " +
         hashText(p.lastLineHash) + " log ";
  appendName(out, p.logName);
}

void appendFingerprint(std::string& out, const std::optional<FileFingerprint>& file) {
  if (!file) {
    out += "none";
    return;
  }
  out += std::to_string(file->size) + " " + hashText(file->hash);
}

// "#lines" and "#calls", kPrintsPerLine prints to a line.
void appendCommentLines(std::string& out, int16_t node, const NodePosition& p) {
  constexpr std::size_t kPrintsPerLine = 16;
  std::string number = std::to_string(node);
  if (p.lines) out += "#lines " + number + " " + std::to_string(*p.lines) + "\r\n";
  // The opening describes the last call, so without that call it is left out.
  if (p.call && p.callOpening) out += "#opening " + number + " " + hashText(*p.callOpening) + "\r\n";
  // Splits a list in order: 20 prints give a line of 16 and one of 4, an empty list none.
  auto prints = [&](const std::vector<CallPrint>& calls, const char* age) {
    for (std::size_t i = 0; i < calls.size(); i += kPrintsPerLine) {
      out += "#calls " + number + " " + age;
      for (std::size_t j = i; j < calls.size() && j < i + kPrintsPerLine; ++j) {
        out += " " + std::to_string(calls[j].length) + " " + hashText(calls[j].hash);
      }
      out += "\r\n";
    }
  };
  prints(p.lastRunCalls, "1");
  prints(p.runBeforeCalls, "2");
}

void appendLines(std::string& out, std::string_view keyword, const NodeLines& lines) {
  // Gives "call" or "before-call"; being empty also marks the node lines further down.
  std::string extra = keyword == "node" ? "" : std::string(keyword) + "-";
  for (const auto& [node, line] : lines) {
    std::string head = std::string(keyword) + " " + std::to_string(node);
    if (line.position) {
      out += head;
      appendPosition(out, *line.position);
      out += "\r\n";
      const NodePosition& p = *line.position;
      if (p.call) {
        out += extra + "call " + std::to_string(node) + " " + std::to_string(p.call->length) + " " +
               hashText(p.call->hash) + "\r\n";
      }
      if (p.file) {
        out += extra + "file " + std::to_string(node) + " " + std::to_string(p.file->device) + " " +
               std::to_string(p.file->inode) + "\r\n";
      }
      // Only the lines that hold now keep these; a "before" line is
      // checked without them.
      if (extra.empty()) appendCommentLines(out, node, p);
    }
    // Puts the line back under the same keyword and number, so that the next read finds the damage
    // again.
    for (const DamagedLine& damage : line.damage) out += head + damage.rest + "\r\n";
    // Meant for "before": an empty entry in the nodes map would come out as "node N none", which
    // reads as damage.
    if (line.none()) out += head + " none\r\n";
  }
}

}  // namespace

std::size_t positionFileBound(std::size_t nodes) { return (std::size_t{1} << 20) + 256 * nodes; }

// Each print takes at most " 65536 " and 16 hex digits; a line of them
// "#calls 32767 1" and its CR LF. The text is made again only to check.
void keepPrintsWithin(PositionFile& file, std::size_t bound) {
  std::size_t size = positionFileText(file).size();
  while (size > bound) {
    bool dropped = false;
    for (auto& [node, line] : file.nodes) {
      if (!line.position) continue;
      NodePosition& p = *line.position;
      // The run before goes completely before the last run loses a print.
      std::vector<CallPrint>& oldest = p.runBeforeCalls.empty() ? p.lastRunCalls : p.runBeforeCalls;
      if (oldest.empty()) continue;
      oldest.erase(oldest.begin());
      dropped = true;
      // Less than a print really takes (" 1000 " and a hash are 22 bytes), so the estimate never
      // falls below the true size, and somewhat more may be dropped than needed. The min keeps the
      // unsigned size from wrapping.
      size -= std::min<std::size_t>(size, 17);
    }
    // No prints are left, so the text may still be over the bound.
    if (!dropped) return;
    if (size <= bound) size = positionFileText(file).size();
  }
}

std::string positionFileText(const PositionFile& file) {
  std::string out =
      "# How far venkalo --new-only has counted each caller log.\r\n"
      "# Lines are matched by node number. To count a log again from its start,\r\n"
      "# remove the lines of its node (\"node N\" and \"before N\").\r\n";
  appendLines(out, "node", file.nodes);
  for (const DamagedLine& damage : file.unclaimed) out += damage.text + "\r\n";
  if (file.commit) {
    out += "dat before ";
    appendFingerprint(out, file.commit->before);
    out += " after ";
    appendFingerprint(out, file.commit->after);
    out += "\r\n";
    // Without a "dat" record the "before" entries are not written, even when the map holds some.
    appendLines(out, "before", file.before);
  }
  return out;
}

}  // namespace venkalo
