// inChild: runs a piece of a test in a child process, unprivileged or with
// its file size limited, and gives back its exit status. POSIX only.
#pragma once

#include <sys/resource.h>

#include <functional>

namespace venkalo::test {

// The exit status of a child that was to run unprivileged and could not.
constexpr int kStillPrivileged = 99;

// The user and group an unprivileged child runs as when started by root.
constexpr unsigned kUnprivilegedId = 65534;

// Runs `body` in a child process (unprivileged when asked and run as root,
// with its file size limited to `sizeLimit` bytes when that is not 0) and
// gives its exit status, or -1 when it did not exit.
int inChild(const std::function<int()>& body, bool unprivileged, rlim_t sizeLimit = 0);

}  // namespace venkalo::test
