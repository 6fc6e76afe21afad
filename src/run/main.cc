// venkalo: door statistics of a multi-node board, reported on standard output.
#include <string>
#include <vector>

#include "run/run_driver.h"
#include "run/run_setup.h"
#include "textio/os_file.h"

int main(int argc, char** argv) {
  // Before any file is opened, so that none takes a standard handle's number.
  venkalo::osFiles().reserveStandardHandles();
  // The arguments as the program's strings (on Windows, the wide command
  // line in UTF-8), behind the program's name as main's argv has them.
  std::vector<std::string> args = venkalo::osFiles().commandLineArguments(argc, argv);
  std::vector<const char*> words{argc >= 1 ? argv[0] : "venkalo"};
  for (const std::string& arg : args) words.push_back(arg.c_str());
  venkalo::RunDriver driver(venkalo::kStandardOutput);
  driver.setThreads(venkalo::scanThreads());
  return driver.run(static_cast<int>(words.size()), words.data());
}
