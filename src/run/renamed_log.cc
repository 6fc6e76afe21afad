#include "run/renamed_log.h"

#include "textio/os_file.h"

namespace venkalo {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The folder of `path` ("" for the working directory) and what joins a name to it.
std::string folderOf(const std::string& path) {
  std::size_t at = path.size();
  while (at > 0 && !isSeparator(path[at - 1])) at--;
  return path.substr(0, at);
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || isSeparator(folder.back())) return folder + name;
  return folder + "/" + name;
}

// Searches `folder`; with `down`, also the folders in it.
void search(const std::string& folder, const LogIdentity& identity, bool down,
            std::vector<std::string>& found) {
  std::vector<std::string> names;
  if (!osFiles().listDirectory(folder, names).done()) return;
  std::vector<std::string> folders;
  bool here = false;
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    std::string path = joined(folder, name);
    FileStatus status;
    if (!osFiles().linkStatus(path, status).done()) continue;
    if (status.kind == FileKind::kDirectory) {
      folders.push_back(path);
    } else if (status.kind == FileKind::kRegular && !here &&
               status.identity.device == identity.device &&
               status.identity.inode == identity.inode) {
      found.push_back(path);
      here = true;
    }
  }
  if (!down) return;
  for (const std::string& path : folders) search(path + "/", identity, false, found);
}

}  // namespace

std::vector<std::string> filesWithIdentity(const std::string& logPath,
                                           const LogIdentity& identity) {
  std::vector<std::string> found;
  search(folderOf(logPath), identity, true, found);
  return found;
}

}  // namespace venkalo
