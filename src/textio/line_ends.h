// What the line ends of a file a sysop edits turned out to be (see
// LineEnds), told to the diagnostics once its first item has been read.
#pragma once

#include <string>
#include <string_view>

#include "textio/diagnostics.h"
#include "textio/file_channel.h"

namespace venkalo {

// A byte-order mark dropped and a Unix text file are details; line ends mixed in the first block, where
// lines run together, are a problem, and so is a file saved as UTF-16, told
// as that alone. `where` names the file.
// "FF FE" or "FE FF" when the channel's file starts with the byte-order mark
// of UTF-16 (little- or big-endian), else empty.
std::string_view utf16MarkOf(ChannelTable& channels, int channel);

void tellLineEnds(ChannelTable& channels, int channel, const std::string& where,
                  Diagnostics& diagnostics);

}  // namespace venkalo
