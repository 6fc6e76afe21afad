// What the line ends of a file a sysop edits turned out to be (see
// LineEnds), told to the diagnostics once its first item has been read.
#pragma once

#include <string>

#include "textio/diagnostics.h"
#include "textio/file_channel.h"

namespace venkalo {

// A byte-order mark dropped and a Unix text file are details; line ends mixed in the first block, where
// lines run together, are a problem. `where` names the file.
void tellLineEnds(ChannelTable& channels, int channel, const std::string& where,
                  Diagnostics& diagnostics);

}  // namespace venkalo
