// The Windows side of OsFiles: each call is one or two Win32 calls, the
// system's error code sorted into the same answer categories as on POSIX.
#include "textio/os_file.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "textio/wide_text.h"
#include "textio/windows_arguments.h"

namespace venkalo {
namespace {

// Standard input and output carry bytes. In the C runtime's text mode each
// LF written would become CR LF, and the report's own CR LF a CR CR LF; this
// is set before main() runs, so before anything is written.
const bool kBinaryStandardStreams = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  return true;
}();

// Logs are read while the board's nodes go on appending to them, and a file
// being replaced may be read or moved by others meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take at most a DWORD; a block is far smaller.
constexpr std::size_t kMaxTransfer = 1u << 30;
constexpr long kLockPollMilliseconds = 50;

OsAnswer answerForSystemError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE:
      return {OsOutcome::kAbsent, OsReason::kNone};
    case ERROR_DIRECTORY: return OsAnswer::failed(OsReason::kNotDirectory);
    case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: case ERROR_BUSY:
      return OsAnswer::failed(OsReason::kBusy);
    case ERROR_ACCESS_DENIED: return OsAnswer::failed(OsReason::kNoPermission);
    case ERROR_WRITE_PROTECT: return OsAnswer::failed(OsReason::kReadOnly);
    case ERROR_CANT_RESOLVE_FILENAME: return OsAnswer::failed(OsReason::kLinkLoop);
    case ERROR_CRC: case ERROR_SECTOR_NOT_FOUND: case ERROR_GEN_FAILURE: case ERROR_IO_DEVICE:
      return OsAnswer::failed(OsReason::kDeviceFault);
    case ERROR_NOT_READY: case ERROR_DEV_NOT_EXIST: case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NETPATH: case ERROR_UNEXP_NET_ERR: case ERROR_SEM_TIMEOUT:
    case ERROR_NETWORK_UNREACHABLE:
      return OsAnswer::failed(OsReason::kNotReady);
    case ERROR_NO_DATA: case ERROR_BROKEN_PIPE: return OsAnswer::failed(OsReason::kBrokenPipe);
    case ERROR_INVALID_HANDLE: return OsAnswer::failed(OsReason::kClosed);
    case ERROR_TOO_MANY_OPEN_FILES: return OsAnswer::failed(OsReason::kTooManyOpen);
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL:
      return OsAnswer::failed(OsReason::kNoSpace);
    case ERROR_FILE_TOO_LARGE: return OsAnswer::failed(OsReason::kTooLarge);
    case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME: case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER:
      return OsAnswer::failed(OsReason::kBadName);
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return OsAnswer::failed(OsReason::kExists);
  }
  return OsAnswer::failed(OsReason::kOther);
}

OsAnswer doneOr(bool done) { return done ? OsAnswer{} : answerForSystemError(GetLastError()); }

// Names are the program's UTF-8 strings, given to the wide calls, so that
// any folder name works; a name that is no UTF-8 is taken in the ANSI code
// page (see wide_text.h).
std::wstring wide(const std::string& path) { return wideText(path); }

std::string narrow(const wchar_t* text) { return utf8Text(text); }

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(_get_osfhandle(file)); }

// A C runtime descriptor for `handle`, so that a FileHandle stays an int as
// on POSIX; closing the descriptor closes the handle.
OsAnswer adopt(HANDLE handle, int flags, FileHandle& file) {
  if (handle == INVALID_HANDLE_VALUE) return answerForSystemError(GetLastError());
  file = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (file < 0) {
    CloseHandle(handle);
    return OsAnswer::failed(OsReason::kTooManyOpen);
  }
  return {};
}

// Windows keeps no permission bits: a read-only file shows as 0444.
OsAnswer statusOfHandle(HANDLE handle, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION info;
  DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    status = FileStatus{};  // a console, a pipe, a device such as NUL
    return {};
  }
  if (!GetFileInformationByHandle(handle, &info)) return answerForSystemError(GetLastError());
  status.identity = {.device = info.dwVolumeSerialNumber,
                     .inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) |
                              info.nFileIndexLow};
  status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kDirectory
                                                                    : FileKind::kRegular;
  status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  status.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // FILETIME counts 100 ns from 1601; 11644473600 s lie between 1601 and 1970.
  uint64_t ticks = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                   info.ftLastWriteTime.dwLowDateTime;
  status.modified = (static_cast<int64_t>(ticks) - 116444736000000000) * 100;
  return {};
}

// Paths between the program's strings and std::filesystem: the strings are
// UTF-8 and a path is wide, where the library's own narrow conversion would
// take the ANSI code page.
std::filesystem::path systemPath(const std::string& text) { return std::filesystem::path(wideText(text)); }
std::string pathText(const std::filesystem::path& path) { return utf8Text(path.native()); }

class WindowsFiles final : public OsFiles {
 public:
  // A directory opens too, as on POSIX, and is then refused as no regular
  // file rather than by the system.
  OsAnswer openForReading(const std::string& path, FileHandle& file) override {
    return adopt(CreateFileW(wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                 _O_RDONLY, file);
  }
  OsAnswer openForWriting(const std::string& path, FileHandle& file) override {
    return adopt(CreateFileW(wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr),
                 _O_WRONLY, file);
  }
  // CREATE_NEW never opens an existing name; there are no bits to give.
  OsAnswer createNew(const std::string& path, unsigned, FileHandle& file) override {
    return adopt(CreateFileW(wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr),
                 _O_WRONLY, file);
  }
  OsAnswer read(FileHandle file, char* buffer, std::size_t size, std::size_t& count) override {
    DWORD n = 0;
    if (!ReadFile(handleOf(file), buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n,
                  nullptr)) {
      DWORD error = GetLastError();
      if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) {
        return answerForSystemError(error);
      }
    }
    count = n;
    return {};
  }
  // A synchronous handle moves its file pointer past what ReadFile read
  // even at an offset, so the pointer is put back where it stood.
  OsAnswer readAt(FileHandle file, uint64_t offset, char* buffer, std::size_t size,
                  std::size_t& count) override {
    HANDLE handle = handleOf(file);
    LARGE_INTEGER none{}, place{};
    if (!SetFilePointerEx(handle, none, &place, FILE_CURRENT)) {
      return answerForSystemError(GetLastError());
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    bool done = ReadFile(handle, buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n, &at);
    DWORD error = done ? ERROR_SUCCESS : GetLastError();
    SetFilePointerEx(handle, place, nullptr, FILE_BEGIN);
    if (!done && error != ERROR_HANDLE_EOF) return answerForSystemError(error);
    count = n;
    return {};
  }
  OsAnswer write(FileHandle file, const char* data, std::size_t size,
                 std::size_t& count) override {
    DWORD n = 0;
    if (!WriteFile(handleOf(file), data, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n,
                   nullptr)) {
      return answerForSystemError(GetLastError());
    }
    count = n;
    return {};
  }
  // SetEndOfFile cuts where the file pointer stands, so it goes to the start.
  OsAnswer truncate(FileHandle file) override {
    LARGE_INTEGER start{};
    return doneOr(SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN) &&
                  SetEndOfFile(handleOf(file)));
  }
  // Only the read-only attribute stands for permission bits here, and a
  // file that is replaced was writable, so there is nothing to carry over.
  OsAnswer setPermissions(FileHandle, unsigned) override { return {}; }
  // A file's owner is in its security descriptor: a replacement gets the
  // folder's, as any new file does, and nothing is carried over.
  OsAnswer setOwner(FileHandle, const FileStatus&) override { return {}; }
  OsAnswer sync(FileHandle file) override { return doneOr(FlushFileBuffers(handleOf(file))); }
  OsAnswer statusOf(FileHandle file, FileStatus& status) override {
    return statusOfHandle(handleOf(file), status);
  }
  // The whole file, at once or not at all, asked again every
  // kLockPollMilliseconds until the wait is over; it goes with the handle.
  OsAnswer lockExclusive(FileHandle file, long waitMilliseconds) override {
    for (long waited = 0;; waited += kLockPollMilliseconds) {
      OVERLAPPED from{};
      if (LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                     MAXDWORD, MAXDWORD, &from)) {
        return {};
      }
      DWORD error = GetLastError();
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
        return answerForSystemError(error);
      }
      if (waited >= waitMilliseconds) return OsAnswer::failed(OsReason::kBusy);
      Sleep(kLockPollMilliseconds);
    }
  }
  OsAnswer close(FileHandle file) override {
    return _close(file) == 0 ? OsAnswer{} : OsAnswer::failed(OsReason::kOther);
  }

  // Opened without access only to read what it is; a directory opens only
  // with FILE_FLAG_BACKUP_SEMANTICS.
  OsAnswer status(const std::string& path, FileStatus& status) override {
    HANDLE handle = CreateFileW(wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return answerForSystemError(GetLastError());
    OsAnswer answer = statusOfHandle(handle, status);
    CloseHandle(handle);
    return answer;
  }
  // Links on a Windows board are rare: a link is taken as what it denotes,
  // and a replacement replaces the link itself.
  OsAnswer linkStatus(const std::string& path, FileStatus& status) override {
    return this->status(path, status);
  }
  OsAnswer linkTarget(const std::string&, std::string&) override {
    return OsAnswer::failed(OsReason::kOther);
  }
  // Whether the file opens for writing now: the read-only attribute, the
  // permissions and other processes' share modes all answer.
  // The attribute is read first: a process with the rights to write anyway
  // (under Wine, root) would open a read-only file for writing.
  OsAnswer mayWrite(const std::string& path) override {
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return answerForSystemError(GetLastError());
    if (attributes & FILE_ATTRIBUTE_READONLY) return OsAnswer::failed(OsReason::kRefused);
    HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return answerForSystemError(GetLastError());
    CloseHandle(handle);
    return {};
  }
  // The replacement of an existing `to` is atomic, and written through
  // before the call returns.
  OsAnswer rename(const std::string& from, const std::string& to) override {
    return doneOr(MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  }
  OsAnswer remove(const std::string& path) override {
    return doneOr(DeleteFileW(wide(path).c_str()));
  }
  // MOVEFILE_WRITE_THROUGH has made the directory entry durable already.
  OsAnswer syncDirectory(const std::string&) override { return {}; }
  OsAnswer listDirectory(const std::string& directory, std::vector<std::string>& names) override {
    std::wstring pattern = wide(directory.empty() ? std::string(".") : directory) + L"\\*";
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return answerForSystemError(GetLastError());
    names.clear();
    do {
      names.push_back(narrow(entry.cFileName));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return {};
  }

  // Windows has no SIGPIPE: a write to a pipe whose reader has gone fails
  // with ERROR_NO_DATA already.
  void ignoreWriteSignals() override {}
  // Drive letters are real, both separators work and names ignore case.
  bool resolvesDosNames() override { return true; }

  // Only a console has a console mode; a file or a pipe gets no clear.
  bool screenIsTerminal() override {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }
  // The console takes escape sequences once asked to (Windows 10 on).
  void writeToScreen(std::string_view bytes) override {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (GetConsoleMode(out, &mode)) SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    DWORD n;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  }
  // Straight to the handle, so a line goes out whole and at once. Windows
  // has no SIGPIPE: a write whose reader has gone just fails. A console is
  // written as wide text, so that a name in Cyrillic or with accents shows
  // as itself whatever its code page; a file or a pipe gets the UTF-8 bytes.
  void writeToStandardError(std::string_view bytes) override {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    if (!bytes.empty() && GetConsoleMode(err, &mode)) {
      std::wstring text = wideText(bytes);
      std::wstring_view rest = text;
      while (!rest.empty()) {
        DWORD n = 0;
        DWORD size = static_cast<DWORD>(std::min<std::size_t>(rest.size(), kMaxTransfer / 2));
        if (!WriteConsoleW(err, rest.data(), size, &n, nullptr) || n == 0) break;
        rest.remove_prefix(n);
      }
      return;
    }
    while (!bytes.empty()) {
      DWORD n = 0;
      DWORD size = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
      if (!WriteFile(err, bytes.data(), size, &n, nullptr) || n == 0) break;
      bytes.remove_prefix(n);
    }
  }
  long processNumber() override { return static_cast<long>(GetCurrentProcessId()); }
  // A process that cannot be opened for another reason than its number
  // being unknown (another user's) is taken as running. One that ended with
  // the code STILL_ACTIVE reads as running too, which only keeps a file.
  bool processRuns(long number) override {
    if (number <= 0) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(number));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool runs = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
  }

  // Through the wide forms, so that a folder named outside the ANSI code
  // page works (see systemPath).
  bool isDirectory(const std::string& path) override {
    std::error_code error;
    return std::filesystem::is_directory(systemPath(path), error);
  }
  std::string absolutePath(const std::string& path) override {
    std::error_code error;
    return pathText(std::filesystem::absolute(systemPath(path), error).lexically_normal());
  }
  std::string currentDirectory() override {
    std::error_code error;
    return pathText(std::filesystem::current_path(error));
  }
  // The C runtime's call, so that the words for a failure are its own.
  OsAnswer changeDirectory(const std::string& path, std::string& failure) override {
    if (::_wchdir(wide(path).c_str()) == 0) return {};
    failure = std::strerror(errno);
    return answerForSystemError(GetLastError());
  }
  // The wide command line, split as the C runtime splits it for main;
  // should the system fail to split it, main's own arguments stand.
  std::vector<std::string> commandLineArguments(int argc, char** argv) override {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
      return argc < 1 ? std::vector<std::string>{} : std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(utf8Text(words[i]));
    LocalFree(words);
    WindowsArguments read = windowsArguments(std::move(args));
    mended_ = std::move(read.mended);
    return read.args;
  }
  std::vector<std::string> mendedArguments() override { return mended_; }
  std::optional<std::string> environmentVariable(const char* name) override {
    const wchar_t* value = ::_wgetenv(wide(name).c_str());
    if (value == nullptr) return std::nullopt;
    return narrow(value);
  }
  // This side follows no links of its own (linkTarget answers none), so the
  // name itself is the file either way.
  OsAnswer openForReadingHere(const std::string& path, FileHandle& file) override {
    return openForReading(path, file);
  }
  OsAnswer openForWritingHere(const std::string& path, FileHandle& file) override {
    return openForWriting(path, file);
  }
  OsAnswer mayRead(const std::string& path) override {
    FileStatus status;
    return this->status(path, status);
  }
  // The handles are the process's own, never numbers another open reuses.
  void reserveStandardHandles() override {}
  // Windows has no root whose rights a run should give up, and this side
  // follows no links of its own.
  bool isRoot() override { return false; }
  OsAnswer lookUpUser(uint32_t, UserEntry&) override { return {OsOutcome::kAbsent, OsReason::kNone}; }
  OsAnswer becomeUser(const UserEntry&, std::string& failure) override {
    failure = "no such rights on this system";
    return OsAnswer::failed(OsReason::kOther);
  }
  void followOnlyLinksOf(uint32_t) override {}

 private:
  std::vector<std::string> mended_;
};

}  // namespace

OsFiles& systemFiles() {
  static WindowsFiles files;
  (void)kBinaryStandardStreams;
  return files;
}

}  // namespace venkalo
