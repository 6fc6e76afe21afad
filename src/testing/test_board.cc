/*
 * Gives tests a scratch directory to run the program in, helpers that make its input files, and
 * the output and exit status of each run. A run starts a child in the board's directory, sends its
 * output to a file outside the child's control, and reads that file back into out_ once the child
 * has ended. On Windows the child is started directly by runProcess; elsewhere a shell command
 * does it, which is what lets a prefix change how the program is started.
 */
#include "testing/test_board.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include "testing/child_process.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/scratch_directory.h"

namespace venkalo::test {

// Binary mode keeps "\r\n" as it stands on every platform. A file that is absent or empty gives an
// empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of the statement, so a program started next finds
  // the bytes in the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string boardLog(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    // The test also guards the subtraction, which is unsigned and would wrap for a longer line. A
    // line of 60 characters gets 2 blanks; one of 70 stays as it is.
    if (line.size() < 62) bytes.append(62 - line.size(), ' ');
    bytes += "\r\n";
  }
  return bytes;
}

// Times and minutes are fixed, so visits differ only in date and door, and each one reports 8
// minutes. The text ends with a line end, so visits can be joined as they are.
std::string doorVisit(const std::string& date, const std::string& door) {
  return date + " (10:00) (1) A CALLER\r\n      Opened Door (" + door +
         ") at 10:00\r\n      Back from DOS at 10:07\r\n      Minutes Used: 8\r\n" +
         date + " (10:08) (1) A CALLER Off Normally\r\n" + std::string(62, '*') + "\r\n";
}

bool isWholeReport(const std::string& out) {
  std::size_t totals = out.rfind("\r\n TOTALS    ");
  // rfind from position 0 tests for a prefix only. The last search starts 2 past the match to skip
  // the line end that is part of it; any later one means text after the totals line, and the
  // report does not count as whole.
  return out.rfind("    PCBoard  DOOR  Statistics  Reporting for Node(s) ", 0) == 0 &&
         totals != std::string::npos && out.find("\r\n", totals + 2) == std::string::npos;
}

TestBoard::TestBoard() : dir_(makeScratchPath("board")) {}

TestBoard::~TestBoard() {
  removeScratchPath(dir_);
  std::error_code ignored;
  // The form with an error code does not throw, which a destructor must not do.
  fs::remove(outFile(), ignored);
}

bool TestBoard::exists(const std::string& name) const {
  // Looks at the link itself, so a symbolic link to nothing still exists.
  return fs::exists(fs::symlink_status(dir_ / name));
}

#ifdef _WIN32
namespace {

// The largest peak of any child so far, for all boards together; Windows reports it for one
// process at a time.
long peakKib = 0;

HANDLE inheritedFile(const fs::path& path, DWORD access, DWORD creation) {
  // TRUE makes the handle inheritable; without it the child could not use it as a standard stream.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                     creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int runProcess(const std::wstring& command, const fs::path& dir, const fs::path& input,
               const fs::path& output, const fs::path& errors) {
  HANDLE in = inheritedFile(input, GENERIC_READ, OPEN_EXISTING);
  HANDLE out = inheritedFile(output, GENERIC_WRITE, CREATE_ALWAYS);
  // One file for both streams is opened once, so they share a position and neither overwrites the
  // other.
  HANDLE err = errors == output ? out : inheritedFile(errors, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::wstring line = command;
  PROCESS_INFORMATION process{};
  bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE &&
                 err != INVALID_HANDLE_VALUE &&
                 CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                fs::absolute(dir).c_str(), &startup, &process);
  // The child has its own handles by now. A shared output handle is replaced in the list, so that
  // it is not closed twice.
  for (HANDLE handle : {in, out, err == out ? INVALID_HANDLE_VALUE : err}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  if (!started) return -1;
  DWORD status = 0;
  // Before the process ends, its exit code would read as STILL_ACTIVE.
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  PROCESS_MEMORY_COUNTERS memory{};
  // The counters can still be read after the end, but only while the process handle is open.
  if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
    peakKib = std::max(peakKib, static_cast<long>(memory.PeakWorkingSetSize / 1024));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

std::string TestBoard::program(const std::string&) const { return VENKALO_BINARY; }

// No shell stands between the test and the program here, so there is
// nothing for a prefix to go into.
int TestBoard::run(const std::string& prefix, const std::string& args) {
  if (!prefix.empty()) return -1;
  std::wstring command = L"\"" + fs::absolute(program(prefix)).wstring() + L"\" " +
                         fs::path(args).wstring();
  int status = runProcess(command, dir_, "NUL", outFile(), outFile());
  out_ = readFile(outFile());
  return status;
}

long TestBoard::peakChildKib() { return peakKib; }

std::string unprivileged() { return ""; }
#else
namespace {

// A copy of the program in a scratch directory of its own beside the
// boards, open to every user; removed when the test program ends.
class ReachableProgram {
 public:
  ReachableProgram() : dir_(makeScratchPath("program")) {
    std::error_code error;
    // The unprivileged user passes through the scratch root to the copy.
    fs::permissions(scratchRoot(), fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, error);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, error);
    if (!error) fs::copy_file(VENKALO_BINARY, dir_ / "venkalo", error);
    if (error) {
      std::fprintf(stderr, "the program cannot be copied into %s: %s\n", dir_.string().c_str(),
                   error.message().c_str());
      // Without the copy no run as the other user can start, so the whole test program stops here.
      std::abort();
    }
  }
  ~ReachableProgram() { removeScratchPath(dir_); }
  ReachableProgram(const ReachableProgram&) = delete;
  ReachableProgram& operator=(const ReachableProgram&) = delete;

  // The copy's path as seen from a board directory, its sibling.
  std::string fromBoard() const { return "../" + dir_.filename().string() + "/venkalo"; }

 private:
  fs::path dir_;
};

}  // namespace

std::string TestBoard::program(const std::string& prefix) const {
  // The build tree may lie where the unprivileged user cannot pass (a
  // clone in a 0700 directory, or in root's home), so a run that drops to
  // that user starts a copy beside the board, by a path from the board
  // that passes through no directory above the scratch root.
  const std::string drop = unprivileged();
  // unprivileged() is empty unless the tests run as root. The prefix must hold its text word for
  // word to be recognised.
  if (drop.empty() || prefix.find(drop) == std::string::npos) return VENKALO_BINARY;
  // Made at the first run that needs it and shared by all boards after that.
  static const ReachableProgram copy;
  return copy.fromBoard();
}

int TestBoard::run(const std::string& prefix, const std::string& args) {
  std::string status = dir_.string() + ".status";
  // A pipeline ends with the status of cat, so the program's own goes through a file. If cd fails
  // nothing is run and the result is -1. The prefix is not quoted and may hold several words or
  // commands; the paths stand in single quotes and must contain none.
  std::string command = "cd '" + dir_.string() + "' && { " + prefix + " '" + program(prefix) + "' " +
                        args + " </dev/null 2>&1; echo $? >'" + status + "'; } | cat >'" +
                        outFile().string() + "'";
  if (std::system(command.c_str()) != 0) return -1;
  out_ = readFile(outFile());
  std::string code = readFile(status);
  fs::remove(status);
  // The file is empty or absent when the shell never reached the echo; "3\n" gives 3.
  return code.empty() ? -1 : std::atoi(code.c_str());
}

long TestBoard::peakChildKib() {
  rusage usage{};
  // Covers children already waited for, and ru_maxrss is the largest of them, not a sum, so it
  // never falls from one run to the next.
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

std::string unprivileged() {
  if (geteuid() != 0) return "";
  std::string id = std::to_string(kUnprivilegedId);
  // Supplementary groups are dropped too, as root's would otherwise still open files to the new
  // user.
  return "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups";
}
#endif

}  // namespace venkalo::test
