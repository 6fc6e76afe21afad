// Writing VENKALO.POS: the text of a PositionFile, CR LF line ends, in the
// form position_file.h describes and PositionFileReader reads back.
#include <string>
#include <string_view>

#include "stats/content_hash.h"
#include "stats/position_file.h"

namespace venkalo {
namespace {

void appendName(std::string& out, std::string_view name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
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

void appendLines(std::string& out, std::string_view keyword, const NodeLines& lines) {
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
    }
    for (const DamagedLine& damage : line.damage) out += head + damage.rest + "\r\n";
    if (line.none()) out += head + " none\r\n";
  }
}

}  // namespace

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
    appendLines(out, "before", file.before);
  }
  return out;
}

}  // namespace venkalo
