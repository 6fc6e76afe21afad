// WindowsArguments: the mendings the Windows side makes to its command line
// as the C runtime splits it, kept apart from the Win32 calls so that every
// build tests them.
#pragma once

#include <string>
#include <vector>

namespace venkalo {

struct WindowsArguments {
  std::vector<std::string> args;
  // One line for each argument mended, saying what it was taken as.
  std::vector<std::string> mended;
};

// The arguments as a Windows user means them:
// 1. "/?" alone asks for the help, as "--help" does.
// 2. The C runtime reads a backslash before a quote as a quote that belongs
//    to the argument, so -C "C:\PCB Boards\Elan\" arrives as
//    `C:\PCB Boards\Elan"`, and whatever followed it on the line runs on in
//    that same argument. No Windows name holds a double quote: an argument
//    that does is cut at its first one, which becomes the backslash it was
//    typed as, and the rest is split at its blanks into the arguments typed
//    after it.
WindowsArguments windowsArguments(std::vector<std::string> args);

}  // namespace venkalo
