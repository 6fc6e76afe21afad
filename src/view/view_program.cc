#include "view/view_program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>

#include "textio/dos_path.h"
#include "textio/os_file.h"
#include "textio/wide_text.h"
#include "view/render.h"
#include "view/view_options.h"

namespace venkalo::view {
namespace {

constexpr const char* kName = "venkalo-view: ";

bool fromStandardInput(const ViewOptions& options) {
  return options.path.empty() || options.path == "-";
}

// The page title: the file's own name, without its directories.
std::string titleOf(const ViewOptions& options) {
  if (fromStandardInput(options)) return "standard input";
#ifdef _WIN32
  return options.path.substr(options.path.find_last_of("/\\:") + 1);
#else
  return options.path.substr(options.path.find_last_of('/') + 1);
#endif
}

// The input's bytes into `bytes`; false after reporting a failure on `err`.
bool readInput(const ViewOptions& options, std::istream& in, std::string& bytes,
               std::ostream& err) {
  if (fromStandardInput(options)) {
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in.bad()) return true;
    err << kName << "cannot read standard input\n";
    return false;
  }
  // The file is found as venkalo finds its files: by DOS names, "\\" or "/"
  // between them, each matched ignoring case.
  std::string path = resolveDosPath(options.path);
  std::string reason = readWholeFile(path, bytes);
  if (reason.empty()) return true;
  err << kName << "cannot read '" << options.path << "'";
  // A system that takes DOS names itself looks for the name as given.
  if (path != options.path && !osFiles().resolvesDosNames()) {
    err << " (looked for as '" << path << "', names matched ignoring case)";
  }
  err << ": " << reason << '\n';
  return false;
}

}  // namespace

std::string readWholeFile(const std::string& path, std::string& bytes) {
#ifdef _WIN32
  // The path is UTF-8, as the wide command line gave it.
  std::FILE* file = _wfopen(wideText(path).c_str(), L"rb");
#else
  std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (!file) return std::strerror(errno);
  char block[64 * 1024];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  int error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  return error ? std::strerror(error) : "";
}

int runView(const std::vector<std::string>& args, std::istream& in,
            std::ostream& out, std::ostream& err) {
  ParsedOptions parsed = parseOptions(args);
  if (!parsed.error.empty()) {
    err << kName << parsed.error << "\nTry 'venkalo-view --help'.\n";
    return 2;
  }
  if (parsed.options.help) return (out << helpText() << std::flush) ? 0 : 1;
  if (parsed.options.version) return (out << versionText() << std::flush) ? 0 : 1;
  std::string bytes;
  if (!readInput(parsed.options, in, bytes, err)) return 1;
  out << renderDisplayFile(bytes, parsed.options.form, titleOf(parsed.options));
  if (out.flush()) return 0;
  err << kName << "cannot write the output\n";
  return 1;
}

}  // namespace venkalo::view
