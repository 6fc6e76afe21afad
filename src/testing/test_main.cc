// The test programs' main. Before any test it leaves an empty file at the
// path VENKALO_START_MARK names, when that is set: tools/wine-run.sh tells
// by it that the program did start, so that only a start Wine itself failed
// is made again.

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (const char* mark = std::getenv("VENKALO_START_MARK")) {
    if (std::FILE* file = std::fopen(mark, "w")) std::fclose(file);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
