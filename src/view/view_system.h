// The viewer's own small system helper: what venkalo-view asks of the
// operating system itself, apart from the program's OsFiles.
#pragma once

namespace venkalo::view {

// Standard input and output carry bytes as they are (on Windows the C
// runtime's text mode would make each LF written a CR LF); elsewhere this
// does nothing. Called before anything is read or written.
void useBinaryStandardStreams();

}  // namespace venkalo::view
