// The program's arguments as strings of the program: the bytes as given on
// POSIX; on Windows the wide command line in UTF-8, so that an argument
// outside the ANSI code page (a folder named in Cyrillic) arrives whole.
#pragma once

#include <string>
#include <vector>

namespace venkalo {

// The arguments after the program's name. `argc` and `argv` are main's; on
// Windows they are passed over for the wide command line.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace venkalo
