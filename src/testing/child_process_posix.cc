#include "testing/child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace venkalo::test {
namespace {

// Gives up root: no supplementary groups, then the group, then the user
// (the user last, as only root may change the others).
bool dropPrivileges() {
  return setgroups(0, nullptr) == 0 && setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 &&
         setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0;
}

}  // namespace

int inChild(const std::function<int()>& body, bool unprivileged, rlim_t sizeLimit) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0 && !dropPrivileges()) _exit(kStillPrivileged);
    if (sizeLimit != 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{sizeLimit, sizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(98);
    }
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace venkalo::test
