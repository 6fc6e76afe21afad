/*
 * Reads a file in chunks until a read gives no bytes, and looks names up without opening anything.
 */
#include "textio/whole_file.h"

#include "textio/dos_path.h"
#include "textio/open_file.h"
#include "textio/run_error.h"

namespace venkalo {

std::optional<std::string> readWholeFile(std::string_view name) {
  std::string path = lookUpDosPath(name);
  FileStatus status;
  if (osFiles().status(path, status).absent()) return std::nullopt;
  OpenFile file = OpenFile::forInput(path);
  std::string bytes;
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    std::size_t had = bytes.size();
    bytes.resize(had + kChunk);
    std::size_t n = file.read(bytes.data() + had, kChunk);
    // Cuts off the room that the read did not fill, so a short read leaves no padding in the
    // result.
    bytes.resize(had + n);
    if (n == 0) break;
  }
  file.close();
  return bytes;
}

bool fileExists(std::string_view name) {
  FileStatus status;
  return osFiles().linkStatus(resolveDosPath(name), status).done();
}

}  // namespace venkalo
