// File-system helpers: each resolves its DOS names, asks the system once and
// raises the failure as a RunError.
#include "textio/file_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "textio/dos_path.h"
#include "textio/os_file.h"
#include "textio/run_error.h"

namespace venkalo {

bool fileExists(std::string_view name) {
  if (isBadFileName(name)) return false;
  struct stat info;
  return stat(resolveDosPath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void renameFile(std::string_view from, std::string_view to) {
  if (isBadFileName(from) || isBadFileName(to)) throw RunError(kBadFileName);
  std::string source = resolveDosPath(from);
  if (std::rename(source.c_str(), resolveDosPath(to).c_str()) != 0) {
    raiseOpenError(errno, FileAccess::kOutput, source);
  }
}

}  // namespace venkalo
