#include "run/board_owner.h"

#include <string>
#include <string_view>

#include "run/configuration.h"
#include "run/count_once.h"
#include "stats/statistics_file.h"
#include "textio/board_lock.h"
#include "textio/dos_path.h"
#include "textio/os_file.h"

namespace venkalo {
namespace {

std::string userText(const OwnerChange& change) {
  return "user " + std::to_string(change.user) + ", group " + std::to_string(change.group);
}

std::string workingDirectory() { return osFiles().currentDirectory(); }

// The board's own files in its directory, and what a run does with each.
struct BoardFile {
  std::string_view name;
  bool read;
  bool written;  // in place: the lock file, and the file a save replaces
};
constexpr BoardFile kBoardFiles[] = {
    {kConfigurationName, true, false},
    {kStatisticsFileName, true, true},
    {kPositionFileName, true, false},
    {BoardLock::kFileName, false, true},
};

// A file of the board that the owner cannot open is most likely one that an
// earlier run as root left: the sysop gives it to the owner. A link is not
// looked through: what it leads to is no file of the board's to give.
void nameUnopenableFiles(const OwnerChange& change, Diagnostics& diagnostics) {
  for (const BoardFile& file : kBoardFiles) {
    std::string path = resolveDosPath(file.name);
    FileStatus status;
    if (!osFiles().linkStatus(path, status).done() || status.kind == FileKind::kLink) continue;
    bool readable = !file.read || osFiles().mayRead(path).done();
    bool writable = !file.written || osFiles().mayWrite(path).done();
    if (readable && writable) continue;
    diagnostics.problem(
        path,
        std::string("owned by user ") + std::to_string(status.owner) + ", group " +
            std::to_string(status.group) + ", which the board's owner (" + userText(change) +
            ") cannot " + (readable ? "write" : "read") + " (left by an earlier run as root?)",
        "chown it to " + std::to_string(change.user) + ":" + std::to_string(change.group) +
            ", so that a run as the owner can " + (readable ? "write" : "read") + " it");
  }
}

}  // namespace

bool assumeBoardOwner(Diagnostics& diagnostics) {
  OwnerChange change = osFiles().assumeOwnerOf("");
  switch (change.outcome) {
    case OwnerChange::Outcome::kNotNeeded:
      return true;
    case OwnerChange::Outcome::kFailed:
      diagnostics.problem(workingDirectory(),
                          "the run is root, and the rights of the directory's owner cannot be "
                          "taken (" + change.failure + ")",
                          "nothing is read or written");
      return false;
    case OwnerChange::Outcome::kAssumed:
      break;
  }
  std::string groups =
      change.databaseEntry
          ? " and the user's " + std::to_string(change.groupCount) +
                (change.groupCount == 1 ? " group" : " groups") + " from the user database"
          : ", no other group: the user has no entry in the user database";
  diagnostics.detail(workingDirectory(),
                     "the run is root; the directory belongs to " + userText(change),
                     "the run goes on as " + userText(change) + groups);
  nameUnopenableFiles(change, diagnostics);
  return true;
}

}  // namespace venkalo
