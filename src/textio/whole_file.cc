#include "textio/whole_file.h"

#include "textio/dos_path.h"
#include "textio/open_file.h"
#include "textio/run_error.h"

namespace venkalo {

namespace {

// A link under `name`, when it is not to be followed, is there: it is
// refused, never taken for an absent file.
std::optional<std::string> readWhole(std::string_view name, bool followsLink) {
  std::string path = lookUpDosPath(name);
  FileStatus status;
  OsAnswer there = followsLink ? osFiles().status(path, status) : osFiles().linkStatus(path, status);
  if (there.absent()) return std::nullopt;
  OpenFile file = followsLink ? OpenFile::forInput(path) : OpenFile::forInputHere(path);
  std::string bytes;
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    std::size_t had = bytes.size();
    bytes.resize(had + kChunk);
    std::size_t n = file.read(bytes.data() + had, kChunk);
    bytes.resize(had + n);
    if (n == 0) break;
  }
  file.close();
  return bytes;
}

}  // namespace

std::optional<std::string> readWholeFile(std::string_view name) { return readWhole(name, true); }

std::optional<std::string> readWholeFileNoLink(std::string_view name) {
  return readWhole(name, false);
}

bool fileExists(std::string_view name) {
  FileStatus status;
  return osFiles().linkStatus(resolveDosPath(name), status).done();
}

}  // namespace venkalo
