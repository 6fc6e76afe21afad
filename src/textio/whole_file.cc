#include "textio/whole_file.h"

#include "textio/dos_path.h"
#include "textio/open_file.h"
#include "textio/run_error.h"

namespace venkalo {

bool readFileInPieces(std::string_view name, const std::function<void(std::string_view)>& piece) {
  std::string path = lookUpDosPath(name);
  FileStatus status;
  if (osFiles().status(path, status).absent()) return false;
  OpenFile file = OpenFile::forInput(path);
  constexpr std::size_t kBlock = 64 * 1024;
  std::string block(kBlock, '\0');
  for (std::size_t n; (n = file.read(block.data(), kBlock)) > 0;) piece(std::string_view(block.data(), n));
  file.close();
  return true;
}

bool fileExists(std::string_view name) {
  FileStatus status;
  return osFiles().linkStatus(resolveDosPath(name), status).done();
}

}  // namespace venkalo
