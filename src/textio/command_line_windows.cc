// The wide command line, split as the C runtime splits it for main.
#include "textio/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "textio/wide_text.h"

namespace venkalo {

// Should the system fail to split the line, main's own arguments stand.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return argc < 1 ? std::vector<std::string>{}
                                        : std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(utf8Text(words[i]));
  LocalFree(words);
  return args;
}

}  // namespace venkalo
