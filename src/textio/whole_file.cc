#include "textio/whole_file.h"

#include "textio/dos_path.h"
#include "textio/open_file.h"
#include "textio/run_error.h"

namespace venkalo {

namespace {

// A link under `name`, when it is not to be followed, is there: it is
// refused, never taken for an absent file.
bool readInPieces(std::string_view name, const std::function<void(std::string_view)>& piece,
                  bool followsLink) {
  std::string path = lookUpDosPath(name);
  FileStatus status;
  OsAnswer there = followsLink ? osFiles().status(path, status) : osFiles().linkStatus(path, status);
  if (there.absent()) return false;
  OpenFile file = followsLink ? OpenFile::forInput(path) : OpenFile::forInputHere(path);
  constexpr std::size_t kBlock = 64 * 1024;
  std::string block(kBlock, '\0');
  for (std::size_t n; (n = file.read(block.data(), kBlock)) > 0;) piece(std::string_view(block.data(), n));
  file.close();
  return true;
}

}  // namespace

bool readFileInPieces(std::string_view name, const std::function<void(std::string_view)>& piece) {
  return readInPieces(name, piece, true);
}

bool readFileInPiecesNoLink(std::string_view name,
                            const std::function<void(std::string_view)>& piece) {
  return readInPieces(name, piece, false);
}

bool fileExists(std::string_view name) {
  FileStatus status;
  return osFiles().linkStatus(resolveDosPath(name), status).done();
}

}  // namespace venkalo
