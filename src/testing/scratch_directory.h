// ScratchDirectory: for tests, a fresh directory that the process works in
// while the object lives; it is then removed, whatever it holds. Every one
// lies under the build tree's scratch folder (see scratchRoot), which the
// test run empties first, so a crashed test leaves nothing anywhere else.
#pragma once

#include <filesystem>

namespace venkalo::test {

// The folder every scratch directory is made in: VENKALO_SCRATCH_ROOT from
// the environment when set, else the one the build tree names.
std::filesystem::path scratchRoot();

// A new, empty, uniquely named directory under scratchRoot(), its name
// starting with `prefix`. Aborts the test program when none can be made.
std::filesystem::path makeScratchPath(const char* prefix);

// Gives back every permission a test took away, then removes `path` and
// all it holds. Errors are ignored: this is clean-up.
void removeScratchPath(const std::filesystem::path& path);

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};

}  // namespace venkalo::test
