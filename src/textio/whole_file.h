// Reading a file as bytes, for files judged as a whole (hashed, or parsed
// leniently) rather than read item by item; and whether one is there.
#pragma once

#include <functional>
#include <string_view>

namespace venkalo {

// Hands the bytes of the file `name` (a DOS name, see dos_path.h) to
// `piece`, a block at a time as they stream by, so that no copy of the whole
// file is held; false when it is absent. Any other failure raises the
// RunError it stands for.
bool readFileInPieces(std::string_view name, const std::function<void(std::string_view)>& piece);
// The same for a file that must be no link: one is refused with 75.
bool readFileInPiecesNoLink(std::string_view name,
                            const std::function<void(std::string_view)>& piece);

// Whether the system says that something stands under the name `name` (a
// DOS name); nothing is opened, and a lookup that fails says no.
bool fileExists(std::string_view name);

}  // namespace venkalo
