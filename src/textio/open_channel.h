// OpenChannel: one open channel - its file, its block and where reading
// stands in it. A view into the block stays valid until the next read, view
// or close of the channel; reading requires an input channel, writing output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textio/block_buffer.h"
#include "textio/file_channel.h"
#include "textio/open_file.h"
#include "textio/record_span.h"

namespace venkalo {

class OpenChannel {
 public:
  OpenChannel(OpenFile file, bool output, LineEnds lineEnds = LineEnds::kAsTheyStand)
      : file_(std::move(file)),
        output_(output),
        emptyFirst_(output && !file_.replaces()),
        lineEnds_(lineEnds == LineEnds::kAsTheyStand ? Ends::kAsTheyStand : Ends::kToFind),
        dropsByteOrderMark_(lineEnds == LineEnds::kEditedText) {}

  bool replaces() const { return file_.replaces(); }
  const std::optional<FileIdentity>& identity() const { return file_.identity(); }
  const FileStatus& openedStatus() const { return file_.status(); }

  // Items (item_reader.cc).
  std::string readText();
  std::string readNumber();
  ItemEnd itemEnd() const { return itemEnd_; }
  bool readsUnixLines() {
    if (lineEnds_ == Ends::kToFind) probeFileStart();
    return lineEnds_ == Ends::kUnix;
  }
  bool mixesLineEnds() const { return mixedLineEnds_; }
  bool droppedByteOrderMark() const { return byteOrderMark_; }
  bool bytesFollowEndMark();
  bool cutLongText() const { return cut_; }

  // Lines (line_reader.cc). viewLine is the one way to the next line: it
  // views the line in the block when no byte of it needs a rule, and gives
  // false, taking nothing, when the line must be read.
  bool viewLine(std::string_view& line) {
    if (span_.startsAt(next_)) {
      line = viewSpanRecord();
      return true;
    }
    return viewLineFallback(line);
  }
  void readLine(std::string& line);
  bool viewRecords(std::string_view& records, std::size_t& length, std::size_t& stride);

  // The input file itself: its size, bytes read at an offset, and the part
  // that reading keeps to from here on (the block read so far is dropped).
  uint64_t fileSize() const { return file_.size(); }
  // Where the part read began: 0 when the file is read from its start.
  uint64_t partStart() const { return partStart_; }
  std::size_t readAt(uint64_t offset, char* buffer, std::size_t size) {
    return file_.readAt(offset, buffer, size);
  }
  void readPart(uint64_t from, uint64_t to) {
    requireDirection(false);
    if (lineEnds_ == Ends::kToFind) probeFileStart();
    file_.readPart(from, to);
    partStart_ = from;
    count_ = next_ = 0;
    endReached_ = plainBlock_ = false;
    span_ = {};
    unix_ = {};
    itemEnd_ = ItemEnd::kEnd;
    endMarkMet_ = bytesBehindMark_ = false;
  }

  // Writing (channel_writer.cc).
  void write(std::string_view bytes);

  // Transfers what the buffer holds and closes the file.
  void close();

 private:
  uint64_t partStart_ = 0;
  enum class Kind { kText, kNumber };
  enum class Ending { kComma, kCr, kOther };

  static constexpr int kEnd = -1;  // what takeByte gives at the end of the file
  static constexpr int kNone = -2;

  void requireDirection(bool output) const;
  int takeByte() { return lineEnds_ == Ends::kAsTheyStand ? takeFileByte() : takeUnixByte(); }
  void giveBack() {
    if (lineEnds_ == Ends::kUnix) {
      unix_.givenBack = unix_.last;
      span_ = {};  // the byte given back comes before any record
    } else {
      --next_;
    }
  }
  int takeFileByte();
  int takeUnixByte();
  bool fileByteAheadIs(char c);
  bool fill();
  void findLineEnds();
  void fillFirstBlock();
  void probeFileStart();
  void decideLineEnds(std::string_view probe);
  void reachEnd();

  void keep(std::string& text, std::string_view bytes, std::size_t most = kLongestText);
  std::string unquotedText(std::string_view item);
  int firstByteOfItem();
  bool collectItem(Kind kind, std::string& item);
  void collectQuoted(std::string& item);
  Ending collectUnquoted(int c, Kind kind, std::string& item);
  ItemEnd finishItem();
  void finishCr();

  std::string_view viewSpanRecord();
  bool viewLineFallback(std::string_view& line);
  bool viewUnixLine(std::string_view& line);
  void readUnixLine(std::string& line);
  bool findPlainLine(std::size_t& length, std::size_t& after) const;
  bool findUnixRecord(std::size_t& length, std::size_t& after) const;
  RecordEnd recordEnd() const { return lineEnds_ == Ends::kUnix ? RecordEnd::kLf : RecordEnd::kCrLf; }
  void startSpanAfter(std::size_t length);
  void collectLine(std::string& line);
  bool lineControl(char c, std::string& line, bool& afterLf);

  void transfer();

  OpenFile file_;
  bool output_;
  BlockBuffer buffer_;
  std::size_t count_ = 0;  // bytes in the buffer
  std::size_t next_ = 0;   // input: the offset of the next byte to take
  bool endReached_ = false;
  bool plainBlock_ = false;  // input: see isPlainBlock
  RecordSpan span_;          // input: the records after next_ that need no search
  bool emptyFirst_;
  // Input: how the file's line ends are read; kToFind is decided at the
  // first fill. A Unix file's bytes pass through unix_: the byte given back
  // (kNone if none), the LF still due after the CR given for it, and the
  // last byte taken.
  enum class Ends { kAsTheyStand, kUnix, kToFind };
  Ends lineEnds_;
  bool mixedLineEnds_ = false;
  bool dropsByteOrderMark_;
  bool byteOrderMark_ = false;
  struct UnixBytes {
    int givenBack = kNone;
    bool lfDue = false;
    int last = kNone;
  };
  UnixBytes unix_;
  ItemEnd itemEnd_ = ItemEnd::kEnd;
  // Input: a 0x1A has ended the file; whether bytes were seen behind it.
  bool endMarkMet_ = false;
  bool bytesBehindMark_ = false;
  // Input: a line or an item was cut at kLongestText; and what an unquoted
  // text item had beyond the bytes it keeps, which its value may need.
  bool cut_ = false;
  struct Beyond {
    int first = kNone;
    bool nonBlank = false;
  };
  Beyond beyond_;
  std::string line_;  // readLine collects here, then swaps with the caller's
};

}  // namespace venkalo
