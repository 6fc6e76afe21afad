// Finding a caller log that was renamed away (rotated by a rename while the
// node went on writing into it): a file with the log's remembered identity.
#pragma once

#include <string>
#include <vector>

#include "stats/position_file.h"

namespace venkalo {

// The files in the folder of `logPath`, and in each folder one level down
// (a linked folder is not entered), whose identity is `identity`: one path
// per folder at most, the first name found. Links to files are passed
// over, and so are entries that cannot be looked at.
std::vector<std::string> filesWithIdentity(const std::string& logPath,
                                           const FileIdentity& identity);

}  // namespace venkalo
