/*
 * Gives a test its own working directory and takes it away afterwards. The constructor remembers
 * the current directory, makes a new one under scratchRoot and moves the whole process into it;
 * the destructor goes back before it deletes. Since the current directory belongs to the process,
 * nested objects must end in reverse order.
 */
#include "testing/scratch_directory.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

namespace venkalo::test {

namespace fs = std::filesystem;

fs::path scratchRoot() {
  // A variable that is set but empty counts as not set.
  if (const char* root = std::getenv("VENKALO_SCRATCH_ROOT"); root != nullptr && *root) {
    return root;
  }
  return VENKALO_SCRATCH_ROOT;
}

fs::path makeScratchPath(const char* prefix) {
  fs::path root = scratchRoot();
  std::error_code error;
  fs::create_directories(root, error);
  // create_directory is false for a name that exists, so two programs that
  // draw the same name never share the directory.
  static std::mt19937_64 draw{std::random_device{}()};
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(prefix) + "-";
    // The 1 taken off leaves out the terminating null, so the draw is among 36 characters.
    for (int i = 0; i < 8; ++i) name += letters[draw() % (sizeof letters - 1)];
    fs::path path = root / name;
    if (fs::create_directory(path, error)) return path;
    // False without an error means the name is taken, and another is drawn.
    if (error) break;
  }
  std::fprintf(stderr, "no scratch directory under %s: %s\n", root.string().c_str(),
               error.message().c_str());
  std::abort();
}

void removeScratchPath(const fs::path& path) {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(path, ignored)) {
    // Setting permissions follows a link and would change its target, perhaps outside the scratch
    // directory.
    if (!entry.is_symlink()) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path, ignored);
}

ScratchDirectory::ScratchDirectory()
    : old_(fs::current_path()), path_(makeScratchPath("scratch")) {
  fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  fs::current_path(old_, ignored);
  removeScratchPath(path_);
}

}  // namespace venkalo::test
