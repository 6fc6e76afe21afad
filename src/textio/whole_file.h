// Reading a small file whole, as bytes, for files judged as a whole (hashed,
// or parsed leniently) rather than read item by item; and whether one is there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace venkalo {

// The bytes of the file `name` (a DOS name, see dos_path.h); nothing when
// it is absent. Any other failure raises the RunError it stands for.
std::optional<std::string> readWholeFile(std::string_view name);
// The same for a file that must be no link: one is refused with 75.
std::optional<std::string> readWholeFileNoLink(std::string_view name);

// Whether the system says that something stands under the name `name` (a
// DOS name); nothing is opened, and a lookup that fails says no.
bool fileExists(std::string_view name);

}  // namespace venkalo
