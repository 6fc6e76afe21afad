#include "textio/line_ends.h"

namespace venkalo {

void tellLineEnds(ChannelTable& channels, int channel, const std::string& where,
                  Diagnostics& diagnostics) {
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
