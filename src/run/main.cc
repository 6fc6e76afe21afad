// venkalo: door statistics of a multi-node board, reported on standard output.
#include "run/run_driver.h"

int main(int argc, char** argv) {
  venkalo::RunDriver driver(venkalo::kStandardOutput);
  return driver.run(argc, argv);
}
