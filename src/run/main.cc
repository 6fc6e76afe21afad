// venkalo: door statistics of a multi-node board, reported on standard output.
#include "run/run_driver.h"
#include "textio/os_file.h"

int main(int argc, char** argv) {
  // Before any file is opened, so that none takes a standard handle's number.
  venkalo::osFiles().holdStandardHandles();
  venkalo::RunDriver driver(venkalo::kStandardOutput);
  return driver.run(argc, argv);
}
