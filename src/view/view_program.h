// venkalo-view from command line to exit status: reads the display file,
// renders it in the chosen form, reports failures on the error stream.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace venkalo::view {

// Exit status 0 on success, 1 when the input cannot be read or the output
// cannot be written, 2 for a bad command line.
int runView(const std::vector<std::string>& args, std::istream& in,
            std::ostream& out, std::ostream& err);

// Reads the whole file at `path` into `bytes`; the reason on failure
// ("No such file or directory"), empty on success.
std::string readWholeFile(const std::string& path, std::string& bytes);

}  // namespace venkalo::view
