// File-system helpers: each resolves its DOS names, asks the system and
// raises the failure as a RunError.
#include "textio/file_system.h"

#include <string>

#include "textio/block_buffer.h"
#include "textio/dos_path.h"
#include "textio/open_file.h"
#include "textio/run_error.h"

namespace venkalo {

void copyFile(std::string_view from, std::string_view to) {
  if (isBadFileName(from) || isBadFileName(to)) throw RunError(kBadFileName);
  OpenFile source = OpenFile::forInput(lookUpDosPath(from));
  OpenFile copy = OpenFile::forReplaceHere(lookUpDosPath(to), source.status());
  BlockBuffer block;
  try {
    while (std::size_t count = source.read(block.get(), BlockBuffer::kBlockSize)) {
      copy.write(block.get(), count);
    }
  } catch (RunError& error) {
    error.setLeftover(copy.abandon());
    throw;
  }
  copy.close();
}

// Only in the directory the run works in: a link under `name` must not lead
// the removal into a directory that is none of the board's.
void removeLeftovers(std::string_view name) {
  OpenFile::removeReplacementsOf(lookUpDosPath(name));
}

}  // namespace venkalo
