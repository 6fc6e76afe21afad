#include "run/bulletin.h"

#include <chrono>
#include <thread>
#include <utility>

#include "textio/os_file.h"
#include "textio/run_error.h"

namespace venkalo {

bool Bulletin::open() {
  try {
    file_.emplace(OpenFile::forReplace(path_));
  } catch (const RunError& error) {
    failed_ = true;
    diagnostics_.problem(path_, "the new bulletin cannot be written beside it (" + causeOf(error) + ")",
                         "it is left as it was" + std::string(error.leftover().empty() ? "" : "; the new file " +
                                                                  error.leftover() + " could not be removed"));
    return false;
  }
  adoptGroupOf(file_->target());
  return true;
}

// A replacement is given the old file's owner and group; a run that is not
// root cannot give another owner, and then the group alone is given, which
// the run may when it belongs to that group: the nodes' users read the
// bulletin through its group. The group's change may clear the set-id bits,
// so the mode is given again.
void Bulletin::adoptGroupOf(const std::string& target) {
  FileStatus old;
  FileStatus made;
  if (!osFiles().linkStatus(target, old).done() || old.kind != FileKind::kRegular) return;
  if (!osFiles().statusOf(file_->handle(), made).done() || made.group == old.group) return;
  FileStatus like = made;
  like.group = old.group;
  if (osFiles().setOwner(file_->handle(), like).done()) {
    osFiles().setPermissions(file_->handle(), old.permissions);
  }
}

bool Bulletin::close(bool reportFailed) {
  if (!file_) return false;
  if (reportFailed) {
    failed_ = true;
    abandon("");
    diagnostics_.problem(path_, "the report did not reach the new bulletin whole",
                         "it is left as it was");
    return false;
  }
  try {
    file_->closeUncommitted();
  } catch (const RunError& error) {
    failed_ = true;
    std::string kept = error.leftover().empty() ? "" : "; the new file " + error.leftover() + " could not be removed";
    file_.reset();
    diagnostics_.problem(path_, "the new bulletin cannot be written (" + causeOf(error) + ")",
                         "it is left as it was" + kept);
    return false;
  }
  closed_ = true;
  return true;
}

// Windows refuses the rename while a program holds FILE open; that program
// (a node showing the bulletin) lets go within moments, so the rename is
// tried again for a few seconds. Once the new file is in place, the new
// files that killed runs left beside FILE are removed: runs open theirs
// before they wait for the lock, so only those of ended processes.
bool Bulletin::commit() {
  if (!file_ || !closed_) return false;
  constexpr long kPause = 100;
  OsAnswer answer;
  for (long waited = 0;; waited += kPause) {
    answer = file_->commitClosed();
    if (answer.done()) {
      diagnostics_.detail(file_->target(), "the report is written into a new file", "the new file is in place");
      std::string target = file_->target();
      file_.reset();
      OpenFile::removeReplacementsOfEndedProcesses(target);
      return true;
    }
    bool held = answer.reason == OsReason::kBusy ||
                (osFiles().resolvesDosNames() && answer.reason == OsReason::kNoPermission);
    if (!held || waited >= kRenameWaitMilliseconds) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPause));
  }
  failed_ = true;
  std::string target = file_->target();
  std::string kept = file_->keepNewFile();
  file_.reset();
  diagnostics_.problem(target, "statistics saved, bulletin not replaced: do not run again",
                       "copy " + kept + " over " + target + " (it could not be renamed over it: " +
                           reasonText(answer.reason) + ")");
  return false;
}

void Bulletin::abandon(const std::string& why) {
  if (!file_) return;
  std::string target = file_->target();
  std::string left = file_->abandon();
  file_.reset();
  if (!left.empty()) {
    diagnostics_.problem(target, "the new bulletin " + left + " cannot be removed",
                         "it is left; the bulletin itself is as it was");
  } else if (!why.empty()) {
    // The sysop reads the bulletin as this night's: say that it is not.
    diagnostics_.problem(target, "not replaced by this run's report (" + why + ")",
                         "the bulletin is left as it was");
  }
}

}  // namespace venkalo
