// venkalo: door statistics of a multi-node board, reported on standard output.
#include "run/run_driver.h"
#include "run/run_setup.h"

int main(int argc, char** argv) {
  venkalo::RunDriver driver(venkalo::kStandardOutput);
  driver.setThreads(venkalo::scanThreads());
  return driver.run(argc, argv);
}
