// Bulletin: the report written into a new file beside -o's FILE, which
// takes FILE's place only once the run's statistics are saved.
#pragma once

#include <optional>
#include <string>

#include "textio/diagnostics.h"
#include "textio/open_file.h"

namespace venkalo {

class Bulletin {
 public:
  // How long a rename that the system refuses while another program holds
  // FILE open (a node showing it, on Windows) is tried again.
  static constexpr long kRenameWaitMilliseconds = 5000;

  // `path` is FILE as the sysop gave it: a path of this system, from the
  // run's directory. Nothing is opened yet.
  Bulletin(std::string path, Diagnostics& diagnostics)
      : path_(std::move(path)), diagnostics_(diagnostics) {}

  // Opens the new file, with the run's own rights, in the folder of the
  // file FILE finally denotes (a link at FILE is followed; a run still root
  // follows none that root does not own), with FILE's mode and group.
  // False, told, when it cannot be.
  bool open();
  // The new file's handle, for the report stream; -1 when it is not open.
  FileHandle handle() const { return file_ ? file_->handle() : -1; }

  // After the report, before the save: syncs and closes the new file.
  // False, told, when the report's bytes did not all reach it
  // (`reportFailed`) or the file could not be synced and closed.
  bool close(bool reportFailed);
  // After the save, while the lock is held: the new file is renamed over
  // FILE, and what runs killed before their rename left beside it is
  // removed. False, told with what the sysop does instead, when the rename
  // fails; the new file is then kept.
  bool commit();
  // FILE stays as it was; the new file is removed. `why` says why, for a
  // detail; nothing is told when nothing was opened.
  void abandon(const std::string& why);

  // Whether the bulletin could not be opened or written whole, or was
  // not put in FILE's place.
  bool failed() const { return failed_; }

 private:
  void adoptGroupOf(const std::string& target);

  std::string path_;
  Diagnostics& diagnostics_;
  std::optional<OpenFile> file_;
  bool closed_ = false;
  bool failed_ = false;
};

}  // namespace venkalo
