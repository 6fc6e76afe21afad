#include "testing/scratch_directory.h"

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace venkalo::test {

namespace fs = std::filesystem;

fs::path scratchRoot() {
  if (const char* root = std::getenv("VENKALO_SCRATCH_ROOT"); root != nullptr && *root) {
    return root;
  }
  return VENKALO_SCRATCH_ROOT;
}

fs::path makeScratchPath(const char* prefix) {
  fs::path root = scratchRoot();
  std::error_code error;
  fs::create_directories(root, error);
  std::string pattern = (root / prefix).string() + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    std::abort();
  }
  return pattern;
}

void removeScratchPath(const fs::path& path) {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(path, ignored)) {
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
