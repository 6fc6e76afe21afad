// File-system helpers: each resolves its DOS names, asks the system once and
// raises the failure as a RunError.
#include "textio/file_system.h"

#include <string>

#include "textio/dos_path.h"
#include "textio/open_file.h"
#include "textio/os_file.h"
#include "textio/run_error.h"

namespace venkalo {

void renameFile(std::string_view from, std::string_view to) {
  if (isBadFileName(from) || isBadFileName(to)) throw RunError(kBadFileName);
  std::string source = resolveDosPath(from);
  if (OsAnswer answer = osFiles().rename(source, resolveDosPath(to)); !answer.done()) {
    raiseOpenError(answer, FileAccess::kOutput, source);
  }
}

}  // namespace venkalo
