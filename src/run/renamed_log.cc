/*
 * Finds files by identity instead of name: filesWithIdentity starts search in the log's folder,
 * which compares the regular files there and then repeats for the folders it met. A folder that
 * cannot be listed adds nothing, so an empty result does not prove the file is gone.
 */
#include "run/renamed_log.h"

#include "textio/dos_path.h"
#include "textio/os_file.h"

namespace venkalo {
namespace {

// Searches `folder`; with `down`, also the folders in it.
void search(const std::string& folder, const FileIdentity& identity, bool down,
            std::vector<std::string>& found) {
  std::vector<std::string> names;
  if (!osFiles().listDirectory(folder, names).done()) return;
  std::vector<std::string> folders;
  bool here = false;
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    std::string path = joinedPath(folder, name);
    FileStatus status;
    if (!osFiles().linkStatus(path, status).done()) continue;
    if (status.kind == FileKind::kDirectory) {
      folders.push_back(path);
    } else if (status.kind == FileKind::kRegular && !here && status.identity == identity) {
      found.push_back(path);
      here = true;
    }
  }
  if (!down) return;
  // Passing false ends the descent after one level; running after the loop puts this folder's own
  // match first.
  for (const std::string& path : folders) search(path, identity, false, found);
}

}  // namespace

std::vector<std::string> filesWithIdentity(const std::string& logPath,
                                           const FileIdentity& identity) {
  std::vector<std::string> found;
  search(folderOfPath(logPath), identity, true, found);
  return found;
}

}  // namespace venkalo
