// ChannelTable: the run's numbered sequential file channels (1 to 255). A file
// is read once from its start, item by item or line by line, or written once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "textio/block_buffer.h"
#include "textio/dos_path.h"
#include "textio/os_file.h"

namespace venkalo {

// A shared input (a caller log, VENKALO.DAT) may be written while it is
// read: it is read up to the size it had when it was opened.
enum class Sharing { kPlain, kShared };

// How the items and lines of an input file meet its line ends. A file that a
// sysop edits may come from an editor that ends its lines with LF alone, and
// a caller log from a Unix tool or a board on a Unix host: when the file's
// first kUnixProbe bytes (all of them, those behind a 0x1A too) hold an LF
// and no CR, it is read as a Unix text file, each LF read as CR LF (inside
// quotes too) and a CR directly before an LF dropped. Any other file, and
// every file opened kAsTheyStand, is read by the rules as they stand. The
// probe looks at the file's own start whatever part of it is read.
// An editor may also put a UTF-8 byte-order mark at the file's start: in a
// file opened kEditedText those three bytes are dropped before anything is
// read, and the probe is the kUnixProbe bytes after them; kUnixIfFound
// (caller logs) reads the file's bytes from its first.
enum class LineEnds { kAsTheyStand, kUnixIfFound, kEditedText };
constexpr std::size_t kUnixProbe = 65536;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The most bytes that a line, or an item's value, keeps: counted after the
// bytes the rules drop (for a text item, after its value is found; for a
// number, of the text its value is read from). The rest, up to the line's or
// the item's end, is read and dropped, so that no input holds more than this
// in memory.
constexpr std::size_t kLongestText = 32767;

// What ended the item read last: a comma; a line end (a CR, with the LF
// after it if there is one); the end of the file; or some other byte, which
// is left to start the next item (after a quoted item or a number ended by a
// blank, a byte that is not a blank, a comma or a CR).
enum class ItemEnd { kComma, kLine, kEnd, kOther };

class OpenChannel;

// The channel the run reads and writes the board's files on, one at a time:
// the configuration, the statistics, each caller log in turn, the save.
inline constexpr int kFileChannel = 1;

class ChannelTable {
 public:
  // Bytes a channel reads or writes per transfer. Nothing beyond the current
  // block is held.
  static constexpr std::size_t kBlockSize = BlockBuffer::kBlockSize;
  static constexpr int kChannels = 255;

  ChannelTable();
  // Closes what is open, swallowing failures; a replacement that no
  // closeChannel finished is abandoned, its target left as it was.
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  // Where drive letters lie for the names that channels open (see
  // dos_path.h); none is mapped until this is called.
  void mapDrives(DriveMap drives) { drives_ = std::move(drives); }
  const DriveMap& drives() const { return drives_; }

  // A channel number outside 1 to 255, a channel that is not open, or one
  // open in the other direction raises RunError 5 in every operation.
  // Names are DOS names (see dos_path.h). Plain and shared opens are alike:
  // this system denies other programs nothing.
  void openForInput(int channel, std::string_view name, Sharing sharing,
                    LineEnds lineEnds = LineEnds::kAsTheyStand);
  // For output: the bytes go to a new file beside `name`, created
  // exclusively; only a complete closeChannel renames it over `name` (with
  // the old file's permission bits). Any failure removes the new file and
  // leaves `name` as it was.
  void openForReplace(int channel, std::string_view name);
  // Like openForReplace, but a link under `name` is refused, never followed.
  void openForReplaceNoLink(int channel, std::string_view name);

  // One item: T is std::string (text), int16_t (integer) or float (single).
  // A number whose value does not fit raises its RunError (6, 13) once the
  // item and what ended it have been read, so reading can go on after it.
  template <class T>
  T readItem(int channel);
  // A number item (T is int16_t or float) with its text as the file has it
  // into `itemText`: "3abc" reads as 3.
  template <class T>
  T readItem(int channel, std::string& itemText);
  // What ended the item read last on the channel, also when its value
  // raised a RunError; kEnd before any item.
  ItemEnd itemEnd(int channel);
  // Whether the channel's file is read with Unix line ends (see LineEnds);
  // the file's first bytes are read now when nothing has been read yet.
  bool readsUnixLines(int channel);
  // Whether those bytes hold a CR and also an LF that no CR directly
  // precedes: such an LF is no line end, and the lines around it run together.
  bool mixesLineEnds(int channel);
  // Whether a byte-order mark was dropped from the file's start.
  bool droppedByteOrderMark(int channel);
  // Whether any byte follows the first 0x1A of the file, when reading has
  // met it (false before). May read one byte further in the file.
  bool bytesFollowEndMark(int channel);
  // Whether a line or an item of the channel's file was longer than
  // kLongestText and was cut, since it was opened.
  bool cutLongText(int channel);
  // The next line into `line`; on failure `line` is left as it was.
  void readLine(int channel, std::string& line);
  // The next line, when it lies in the current block with its line end and
  // no byte of it needs a rule: `line` then views it in the block until the
  // next read, view or close of the channel, and true is given. Otherwise
  // nothing is taken, false is given, and readLine reads the line.
  bool viewLine(int channel, std::string_view& line);
  // Like viewLine for the next line, when it ends with CR LF, and all the
  // lines after it of the same length that need no search (a log of
  // fixed-length records), at once: `records` views them back to back, each
  // `length` bytes followed by its CR LF, or in a Unix text file its LF: one
  // record's start is `stride` bytes from the next's (see recordStride).
  bool viewRecords(int channel, std::string_view& records, std::size_t& length,
                   std::size_t& stride);

  // An input channel's file as a whole: its size now, and `size` bytes from
  // byte `offset` (fewer only where the file ends), where reading stands
  // unchanged.
  uint64_t fileSize(int channel);
  std::size_t readAt(int channel, uint64_t offset, char* buffer, std::size_t size);
  // From here on the channel reads only bytes [from, to) of its file: `from`
  // is read as its start and `to` as its end (one failed read, as at the end
  // of a file), and no view reaches past it. What was read before is dropped.
  void readPart(int channel, uint64_t from, uint64_t to);
  // Where the part read began: 0 when the file is read from its start.
  uint64_t partStart(int channel);
  // The identity of the channel's file as it was opened, when the system
  // gives one.
  std::optional<FileIdentity> identity(int channel);
  // The channel's file as the system told of it when it was opened.
  const FileStatus& openedStatus(int channel);

  void writeText(int channel, std::string_view text);
  void endLine(int channel);

  // Does nothing on a channel that is not open.
  void closeChannel(int channel);
  void closeAllChannels();
  // Closes what is open as the destructor does: a replacement is abandoned,
  // its target left as it was, whatever was written to it. For a run that
  // cannot trust what it wrote (memory ran out).
  void abandonAllChannels() noexcept;

 private:
  OpenChannel& open(int channel);

  std::array<std::unique_ptr<OpenChannel>, kChannels + 1> channels_;
  DriveMap drives_;
};

extern template std::string ChannelTable::readItem<std::string>(int);
extern template int16_t ChannelTable::readItem<int16_t>(int);
extern template float ChannelTable::readItem<float>(int);
extern template int16_t ChannelTable::readItem<int16_t>(int, std::string&);
extern template float ChannelTable::readItem<float>(int, std::string&);

}  // namespace venkalo
