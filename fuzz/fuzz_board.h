// Helpers for the fuzz targets: a private scratch directory to work in and
// a way to put the fuzzer's bytes into a file there.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace venkalo::fuzz {

inline char scratchDirectory[] = "/tmp/venkalo-fuzz-XXXXXX";

// Moves the process into a new scratch directory, once; it goes when the
// process exits.
inline void enterScratchDirectory() {
  static bool entered = false;
  if (entered) return;
  if (mkdtemp(scratchDirectory) == nullptr || chdir(scratchDirectory) != 0) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratchDirectory, ignored);
  });
  entered = true;
}

inline void writeFile(const char* name, std::string_view bytes) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::abort();
  }
  std::fclose(file);
}

inline std::string readFile(const char* name) {
  std::string bytes;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return bytes;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
  std::fclose(file);
  return bytes;
}

// Fails the target: the property that must always hold did not.
[[noreturn]] inline void violated(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

}  // namespace venkalo::fuzz
