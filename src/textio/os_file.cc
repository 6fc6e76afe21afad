// Which side of the operating system is in use: the system's, or the one a
// test put there. Nothing else is kept.
#include "textio/os_file.h"

namespace venkalo {
namespace {

OsFiles* side = nullptr;

}  // namespace

OsFiles& osFiles() { return side != nullptr ? *side : systemFiles(); }

void useOsFiles(OsFiles* replacement) { side = replacement; }

}  // namespace venkalo
