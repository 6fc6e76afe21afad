/*
 * Puts what reading the start of a file revealed into words for the diagnostics: one function
 * judges the bytes of the first item itself, the other only asks the channel for what it has
 * already noted.
 */
#include "textio/line_ends.h"

namespace venkalo {

bool tellUtf16(std::string_view firstItem, const std::string& where, Diagnostics& diagnostics,
               std::string_view consequence) {
  // The text doubles as the verdict: it stays empty when neither mark matches, as for an item
  // shorter than two bytes.
  std::string_view mark = firstItem.starts_with("\xFF\xFE") ? "FF FE" : firstItem.starts_with("\xFE\xFF") ? "FE FF" : "";
  if (mark.empty()) return false;
  diagnostics.problem(where,
                      "saved as UTF-16 (\"Unicode\"): it starts with the byte-order mark " + std::string(mark) +
                          ", and " + std::string(consequence),
                      "save it again as ANSI or UTF-8 (in Notepad: File, Save As, Encoding)");
  return true;
}

void tellLineEnds(ChannelTable& channels, int channel, const std::string& where,
                  Diagnostics& diagnostics) {
  if (channels.droppedByteOrderMark(channel)) {
    diagnostics.detail(where, "a byte-order mark (EF BB BF) at its start",
                       "dropped: the file is read from the byte after it");
  }
  // Independent of the mark above, so a file can get both details; of the two line-end messages at
  // most one is given.
  if (channels.readsUnixLines(channel)) {
    diagnostics.detail(where, "LF line ends", "read with each LF as a line end");
  } else if (channels.mixesLineEnds(channel)) {
    diagnostics.problem(where,
                        "line ends mixed: a CR in the first 64 KiB, and LFs without a CR before them",
                        "those LFs end no line, and the lines around them run together; "
                        "save the file with CR LF or with LF line ends throughout");
  }
}

}  // namespace venkalo
