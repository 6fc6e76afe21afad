#include "textio/line_ends.h"

#include "textio/run_error.h"

namespace venkalo {

std::string_view utf16MarkOf(ChannelTable& channels, int channel) {
  char start[2] = {};
  try {
    if (channels.readAt(channel, 0, start, 2) < 2) return {};
  } catch (const RunError&) {
    return {};  // the read's own failure is told where the file is read
  }
  std::string_view bytes(start, 2);
  return bytes == "\xFF\xFE" ? "FF FE" : bytes == "\xFE\xFF" ? "FE FF" : "";
}

void tellLineEnds(ChannelTable& channels, int channel, const std::string& where,
                  Diagnostics& diagnostics) {
  // A file saved as UTF-16 holds a zero byte beside each letter: neither
  // its items nor its line ends read as text, so that is all there is to say.
  std::string_view utf16 = utf16MarkOf(channels, channel);
  if (!utf16.empty()) {
    diagnostics.problem(where,
                        "saved as UTF-16 (\"Unicode\"): it starts with the byte-order mark " + std::string(utf16) +
                            ", and its text is not read as written",
                        "save it again as ANSI or UTF-8 (in Notepad: File, Save As, Encoding)");
    return;
  }
  if (channels.droppedByteOrderMark(channel)) {
    diagnostics.detail(where, "a byte-order mark (EF BB BF) at its start",
                       "dropped: the file is read from the byte after it");
  }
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
