#include "run/board_owner.h"

#include <string>
#include <string_view>

#include "run/configuration.h"
#include "run/count_once.h"
#include "stats/statistics_file.h"
#include "textio/board_lock.h"
#include "textio/dos_path.h"
#include "textio/os_file.h"
#include "textio/run_error.h"

namespace venkalo {
namespace {

// The rights a run takes: the owner's user and the primary group of the
// user's entry.
struct Rights {
  uint32_t user = 0;
  uint32_t group = 0;
};

std::string userText(const Rights& rights) {
  return "user " + std::to_string(rights.user) + ", group " + std::to_string(rights.group);
}

std::string workingDirectory() { return osFiles().currentDirectory(); }

std::string modeText(unsigned permissions) {
  std::string text = "0000";
  for (int digit = 3; digit >= 0; --digit, permissions >>= 3) {
    text[static_cast<std::size_t>(digit)] = static_cast<char>('0' + (permissions & 7));
  }
  return text;
}

constexpr unsigned kGroupWrite = 020;
constexpr unsigned kOthersWrite = 002;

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
void nameUnopenableFiles(const Rights& rights, Diagnostics& diagnostics) {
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
            std::to_string(status.group) + ", which the board's owner (" + userText(rights) +
            ") cannot " + (readable ? "write" : "read") + " (left by an earlier run as root?)",
        "chown it to " + std::to_string(rights.user) + ":" + std::to_string(rights.group) +
            ", so that a run as the owner can " + (readable ? "write" : "read") + " it");
  }
}

// A directory of root's that others may write: whoever writes there could
// steer a run that stays root. Gives false, told, when the run must not go on.
bool rootMayStay(const FileStatus& directory, Diagnostics& diagnostics) {
  bool groupWrites = (directory.permissions & kGroupWrite) != 0 && directory.group != 0;
  bool othersWrite = (directory.permissions & kOthersWrite) != 0;
  if (!groupWrites && !othersWrite) return true;
  std::string group = std::to_string(directory.group);
  diagnostics.problem(
      workingDirectory(),
      "the run is root, and the directory (owner user 0, group " + group + ", mode " +
          modeText(directory.special | directory.permissions) + ") may be written by " +
          (othersWrite ? std::string("any user") : "the members of group " + group) +
          ", who could steer a run as root",
      othersWrite ? std::string("nothing is read or written; keep the board in a directory that "
                                "only its user may write, and run it as that user")
                  : "nothing is read or written; run it as a member of group " + group +
                        " (from that user's crontab, or a service's User=)");
  return false;
}

}  // namespace

// Whose rights the run takes is settled by the directory the run is in,
// whatever links led there:
//   1. not root: the run's own, links guarded in a directory others write;
//   2. root, a directory of root's: root, unless a group other than root or
//      anyone may write it (then nothing is done);
//   3. root, another user's directory: that user's uid, the primary group of
//      the user's entry and the user's groups; no entry, nothing is done.
// In a directory its group or others may write, no link is followed unless
// root or the directory's owner owns it.
bool assumeBoardOwner(Diagnostics& diagnostics) {
  FileStatus directory;
  OsAnswer looked = osFiles().status(".", directory);
  bool root = osFiles().isRoot();
  if (!looked.done()) {
    if (!root) return true;
    diagnostics.problem(workingDirectory(),
                        std::string("the run is root, and the directory cannot be looked up (") +
                            reasonText(looked.reason) + ")",
                        "nothing is read or written");
    return false;
  }
  bool othersWrite = (directory.permissions & (kGroupWrite | kOthersWrite)) != 0;
  if (root && directory.owner == 0) {
    if (!rootMayStay(directory, diagnostics)) return false;
    osFiles().followOnlyLinksOf(0);
    return true;
  }
  if (!root) {
    if (othersWrite) osFiles().followOnlyLinksOf(directory.owner);
    return true;
  }
  UserEntry entry;
  OsAnswer found = osFiles().lookUpUser(directory.owner, entry);
  std::string owner = "user " + std::to_string(directory.owner);
  if (!found.done()) {
    diagnostics.problem(
        workingDirectory(),
        "the run is root, and the directory's owner (" + owner + ") " +
            (found.absent() ? std::string("has no entry in the user database")
                            : std::string("cannot be looked up in the user database (") +
                                  reasonText(found.reason) + ")"),
        "nothing is read or written; run it as that user, or give the user an entry");
    return false;
  }
  std::string failure;
  if (!osFiles().becomeUser(entry, failure).done()) {
    diagnostics.problem(workingDirectory(),
                        "the run is root, and the rights of the directory's owner cannot be "
                        "taken (" + failure + ")",
                        "nothing is read or written");
    return false;
  }
  if (othersWrite) osFiles().followOnlyLinksOf(entry.user);
  Rights rights{entry.user, entry.group};
  std::size_t count = entry.groups.size();
  diagnostics.detail(workingDirectory(),
                     "the run is root; the directory belongs to " + owner,
                     "the run goes on as " + userText(rights) + " and the user's " +
                         std::to_string(count) + (count == 1 ? " group" : " groups") +
                         " from the user database");
  nameUnopenableFiles(rights, diagnostics);
  return true;
}

}  // namespace venkalo
