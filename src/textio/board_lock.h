// BoardLock: one run at a time on a board - an exclusive lock on the lock
// file VENKALO.LCK beside VENKALO.DAT, held from before the load until the
// save is done, the file then removed. The system drops the lock when the
// run ends, however it ends; a file left behind is locked as any other.
#pragma once

#include <string>
#include <string_view>

#include "textio/os_file.h"

namespace venkalo {

class BoardLock {
 public:
  static constexpr std::string_view kFileName = "VENKALO.LCK";

  BoardLock() = default;
  ~BoardLock() { release(); }  // for a run that ends without its save
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

  // Acquires the lock, waiting for another run up to `waitMilliseconds`.
  // Raises RunError 70 (kBusy) when the other run still holds it then, and
  // the system's failure when the lock file cannot be opened or locked.
  void acquire(long waitMilliseconds);
  // Removes the lock file and lets go of the lock; the answer is the
  // removal's (a file left behind does no harm: the next run locks it).
  OsAnswer release();
  bool held() const { return file_ >= 0; }

 private:
  FileHandle file_ = -1;
  std::string path_;
};

}  // namespace venkalo
