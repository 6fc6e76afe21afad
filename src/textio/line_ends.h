// What the line ends of a file a sysop edits turned out to be (see
// LineEnds), told to the diagnostics once its first item has been read.
#pragma once

#include <string>
#include <string_view>

#include "textio/diagnostics.h"
#include "textio/file_channel.h"

namespace venkalo {

// A file saved as UTF-16 holds a zero byte beside each letter: neither its
// items nor its line ends read as text. Tells so, when `firstItem` (the
// file's first item as read) starts with a UTF-16 byte-order mark (FF FE or
// FE FF); whether it did. `consequence` says what the run makes of the file.
bool tellUtf16(std::string_view firstItem, const std::string& where, Diagnostics& diagnostics,
               std::string_view consequence = "its text is not read as written");

// A byte-order mark dropped and a Unix text file are details; line ends mixed in the first block, where
// lines run together, are a problem. `where` names the file.
void tellLineEnds(ChannelTable& channels, int channel, const std::string& where,
                  Diagnostics& diagnostics);

}  // namespace venkalo
