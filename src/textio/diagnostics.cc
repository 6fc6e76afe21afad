#include "textio/diagnostics.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace venkalo {
namespace {

void appendShown(std::string& line, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      line += c;
    } else {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    }
  }
}

}  // namespace

std::string quotedText(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

std::string diagnosticLine(const Diagnostic& event) {
  std::string line = "venkalo: ";
  appendShown(line, event.where);
  line += ": ";
  appendShown(line, event.happened);
  line += "; ";
  appendShown(line, event.done);
  line += '\n';
  return line;
}

// write(2) directly: a line goes out whole and at once, between the
// report's own flushes, and a failure leaves no error state behind. A
// standard error whose reader has gone must not end the run, so SIGPIPE is
// held back during the write and one that the write raised is taken.
void writeStandardError(std::string_view text) {
  sigset_t pipe, old, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipe, &old);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE && !wasPending) {
      timespec now{};
      sigtimedwait(&pipe, nullptr, &now);
    }
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void StandardErrorDiagnostics::report(const Diagnostic& event) {
  if (event.kind == Diagnostic::Kind::kDetail && !showDetails_) return;
  writeStandardError(diagnosticLine(event));
}

}  // namespace venkalo
