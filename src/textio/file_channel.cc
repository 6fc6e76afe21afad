#include "textio/file_channel.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "textio/byte_vector.h"
#include "textio/dos_path.h"
#include "textio/number_text.h"
#include "textio/os_file.h"
#include "textio/run_error.h"

namespace venkalo {
namespace {

constexpr std::size_t kBlockSize = ChannelTable::kBlockSize;
constexpr int kEnd = -1;  // what takeByte gives when the end of the file is met
constexpr char kEndMark = '\x1A';

bool isLineControl(char c) { return c == '\r' || c == '\n' || c == '\0' || c == kEndMark; }

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// True when a byte of the word is below 0x20, as every byte that needs care
// in a line is.
bool hasControlByte(uint64_t word) { return ((word - kOnes * 0x20) & ~word & kHighBits) != 0; }

// The high bit of each zero byte of the word. The lowest mark is exact; a
// borrow may add false marks above it.
uint64_t zeroBytes(uint64_t word) { return (word - kOnes) & ~word & kHighBits; }

uint64_t lineControlMarks(uint64_t word) {
  return zeroBytes(word ^ (kOnes * '\r')) | zeroBytes(word ^ (kOnes * '\n')) |
         zeroBytes(word) | zeroBytes(word ^ (kOnes * kEndMark));
}

// The first CR, LF, NUL or 0x1A in [from, end), or end. Eight bytes are
// examined at a time, without a branch on where in the word the byte is.
const char* findLineControl(const char* from, const char* end) {
  const char* p = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (!hasControlByte(word)) continue;
      uint64_t marks = lineControlMarks(word);
      if (marks != 0) return p + std::countr_zero(marks) / 8;
    }
  }
  for (; p != end; ++p) {
    if (isLineControl(*p)) return p;
  }
  return end;
}

// A plain block holds no NUL and no 0x1A: the bytes of a line in it stand as
// they are, and only a CR and what directly precedes it need care.
bool isPlainBlock(const char* block, std::size_t size) {
  return size > 0 && std::memchr(block, '\0', size) == nullptr &&
         std::memchr(block, kEndMark, size) == nullptr;
}

// The number of `byte` in [from, from + size), counted four vectors at a
// time into byte counts, which are summed before they can overflow.
std::size_t countOf(const char* from, std::size_t size, char byte) {
  constexpr std::size_t kFour = 4 * kVectorWidth;
  constexpr std::size_t kRound = 63 * kFour;  // each byte count stays below 256
  Bytes wanted = repeated(static_cast<unsigned char>(byte));
  auto marks = [&](std::size_t at) { return asBytes(bytesAt(from + at) == wanted); };
  std::size_t total = 0;
  std::size_t at = 0;
  while (size - at >= kFour) {
    std::size_t end = at + std::min(kRound, (size - at) / kFour * kFour);
    Bytes counts{};
    for (; at < end; at += kFour) {
      counts -= marks(at) + marks(at + kVectorWidth) + marks(at + 2 * kVectorWidth) +
                marks(at + 3 * kVectorWidth);
    }
    total += byteTotal(counts);
  }
  for (; at < size; ++at) total += from[at] == byte ? 1 : 0;
  return total;
}

// The value of an unquoted text item: the blanks and tabs at its start are
// dropped; then a leading quote gives the text after it up to the next quote,
// and otherwise the blanks at the end are dropped (tabs at the end stay).
std::string unquotedText(std::string_view item) {
  std::size_t start = item.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  item.remove_prefix(start);
  if (item.front() == '"') {
    item.remove_prefix(1);
    return std::string(item.substr(0, item.find('"')));
  }
  return std::string(item.substr(0, item.find_last_not_of(' ') + 1));
}

// The block buffer, started on a cache line within its storage: the system
// copies a block into a buffer aligned to less than 32 bytes several times
// more slowly. Every buffer's storage has the same size, so a freed one is
// used again.
class BlockBuffer {
 public:
  static constexpr std::size_t kAlignment = 64;

  BlockBuffer() : storage_(std::make_unique_for_overwrite<char[]>(kBlockSize + kAlignment - 1)) {
    void* start = storage_.get();
    std::size_t space = kBlockSize + kAlignment - 1;
    start_ = static_cast<char*>(std::align(kAlignment, kBlockSize, start, space));
  }
  char* get() const { return start_; }
  char& operator[](std::size_t at) const { return start_[at]; }

 private:
  std::unique_ptr<char[]> storage_;
  char* start_;
};

}  // namespace

// One open channel: its file, its block buffer, and the state that the byte
// rules keep between reads (the end reached, the file still to be emptied).
class FileChannel {
 public:
  FileChannel(OpenFile file, bool output)
      : file_(std::move(file)),
        output_(output),
        emptyFirst_(output && !file_.replaces()) {}

  bool replaces() const { return file_.replaces(); }
  const std::optional<FileIdentity>& identity() const { return file_.identity(); }

  std::string readText();
  std::string readNumber();
  void readLine(std::string& line);
  bool takeLine(std::string_view& line);
  bool takeRecords(std::string_view& records, std::size_t& length);
  void write(std::string_view bytes);
  // Transfers what the buffer holds and closes the file.
  void close();

 private:
  enum class Kind { kText, kNumber };
  enum class Ending { kComma, kCr, kOther };

  void requireDirection(bool output) const;
  int takeByte();
  void giveBack() { --next_; }
  bool fill();
  void reachEnd();
  int firstByteOfItem();
  bool collectItem(Kind kind, std::string& item);
  void collectQuoted(std::string& item);
  Ending collectUnquoted(int c, Kind kind, std::string& item);
  void finishItem();
  void finishCr();
  bool takeLineInBlock(std::string_view& line);
  bool takeRecordsInBlock(std::string_view& records, std::size_t& length);
  bool inRun() const;
  bool findPlainLine(std::size_t& length, std::size_t& after) const;
  void takeRecord(std::string_view& line);
  void startRun(std::size_t length);
  std::size_t recordsFrom(std::size_t at, std::size_t length) const;
  void collectLine(std::string& line);
  bool lineControl(char c, std::string& line, bool& afterLf);
  void transfer();

  OpenFile file_;
  bool output_;
  BlockBuffer buffer_;
  std::size_t count_ = 0;  // bytes in the buffer
  std::size_t next_ = 0;   // input: the next byte to take
  bool endReached_ = false;
  bool plainBlock_ = false;  // input: see isPlainBlock
  // Input: the lines of one length, from `next` to `end` in the block, that
  // need no search (see startRun); none is tried again before `retry`.
  struct Run {
    std::size_t next = 0;
    std::size_t end = 0;
    std::size_t length = 0;
    std::size_t retry = 0;
  };
  Run run_;
  bool emptyFirst_;
  std::string line_;  // readLine collects here, then swaps with the caller's
};

void FileChannel::requireDirection(bool output) const {
  if (output_ != output) throw RunError(kIllegalFunctionCall);
}

// The next byte, or kEnd. NUL bytes vanish here, so no rule ever sees them;
// 0x1A ends the file for good.
int FileChannel::takeByte() {
  for (;;) {
    if (next_ == count_ && !fill()) return kEnd;
    char c = buffer_[next_++];
    if (c == kEndMark) {
      reachEnd();
      return kEnd;
    }
    if (c != '\0') return static_cast<unsigned char>(c);
  }
}

// Reads the next block. Once the end has been met nothing more is read, even
// if the file has grown since.
bool FileChannel::fill() {
  if (endReached_) return false;
  next_ = count_ = 0;
  count_ = file_.read(buffer_.get(), kBlockSize);
  if (count_ == 0) endReached_ = true;
  plainBlock_ = isPlainBlock(buffer_.get(), count_);
  run_ = {};
  return count_ > 0;
}

void FileChannel::reachEnd() {
  endReached_ = true;
  next_ = count_ = 0;
}

// The first byte of an item after the blanks before it (tabs are not
// skipped); the end of the file here fails the read.
int FileChannel::firstByteOfItem() {
  int c = takeByte();
  while (c == ' ') c = takeByte();
  if (c == kEnd) throw RunError(kInputPastEnd);
  return c;
}

// Collects one item's bytes and consumes what ends it. True when quoted.
bool FileChannel::collectItem(Kind kind, std::string& item) {
  int c = firstByteOfItem();
  if (kind == Kind::kText && c == '"') {
    collectQuoted(item);
    finishItem();
    return true;
  }
  Ending ending = collectUnquoted(c, kind, item);
  if (ending == Ending::kCr) finishCr();
  if (ending == Ending::kOther) finishItem();
  return false;
}

// Everything up to the closing quote or the end of the file: commas,
// blanks and line ends included.
void FileChannel::collectQuoted(std::string& item) {
  for (int c = takeByte(); c != kEnd && c != '"'; c = takeByte()) {
    item += static_cast<char>(c);
  }
}

// From `c` to the CR, comma, blank (numbers only) or end of the file that
// ends the item. An LF is kept in a number and dropped from a text; a CR
// directly after LFs is dropped; neither ends the item.
FileChannel::Ending FileChannel::collectUnquoted(int c, Kind kind, std::string& item) {
  bool afterLf = false;
  for (; c != kEnd; c = takeByte()) {
    if (c == '\r' && !afterLf) return Ending::kCr;
    if (c == ',') return Ending::kComma;
    if (c == ' ' && kind == Kind::kNumber) return Ending::kOther;
    afterLf = c == '\n';
    if (c == '\r' || (c == '\n' && kind == Kind::kText)) continue;
    item += static_cast<char>(c);
  }
  return Ending::kOther;
}

// After an item not ended by a comma or CR: blanks are skipped, a comma is
// consumed, a CR ends the line; any other byte is left for the next read.
void FileChannel::finishItem() {
  int c = takeByte();
  while (c == ' ') c = takeByte();
  if (c == '\r') {
    finishCr();
  } else if (c != kEnd && c != ',') {
    giveBack();
  }
}

// After a CR: an LF is consumed with it; any other byte is left.
void FileChannel::finishCr() {
  int c = takeByte();
  if (c != kEnd && c != '\n') giveBack();
}

std::string FileChannel::readText() {
  requireDirection(false);
  std::string item;
  return collectItem(Kind::kText, item) ? item : unquotedText(item);
}

std::string FileChannel::readNumber() {
  requireDirection(false);
  std::string item;
  collectItem(Kind::kNumber, item);
  return item;
}

void FileChannel::readLine(std::string& line) {
  requireDirection(false);
  if (std::string_view inBlock; takeLineInBlock(inBlock)) {
    line.assign(inBlock);
    return;
  }
  if (takeByte() == kEnd) throw RunError(kInputPastEnd);
  giveBack();
  line_.clear();
  collectLine(line_);
  line.swap(line_);
}

bool FileChannel::takeLine(std::string_view& line) {
  requireDirection(false);
  return takeLineInBlock(line);
}

bool FileChannel::takeRecords(std::string_view& records, std::size_t& length) {
  requireDirection(false);
  return takeRecordsInBlock(records, length);
}

// The common line, one in a plain block that lies in the buffer with its CR
// and the byte after it. Its bytes, LFs included, are taken as they stand;
// its first CR ends it unless an LF stands directly before that CR.
bool FileChannel::takeLineInBlock(std::string_view& line) {
  if (!plainBlock_) return false;
  if (inRun()) {
    takeRecord(line);
    return true;
  }
  std::size_t length = 0;
  std::size_t after = 0;
  if (!findPlainLine(length, after)) return false;
  line = std::string_view(buffer_.get() + next_, length);
  next_ = after;
  if (next_ >= run_.retry) startRun(length);
  return true;
}

// The next line and the run that follows it, when the line is a plain one
// ended by CR LF: all of them records of its length.
bool FileChannel::takeRecordsInBlock(std::string_view& records, std::size_t& length) {
  if (!plainBlock_) return false;
  std::size_t start = next_;
  if (!inRun()) {
    std::size_t after = 0;
    if (!findPlainLine(length, after) || after != next_ + length + 2) return false;
    next_ = after;
    if (next_ >= run_.retry) startRun(length);
  }
  if (inRun()) {
    length = run_.length;
    next_ = run_.end;
  }
  records = std::string_view(buffer_.get() + start, next_ - start);
  return true;
}

bool FileChannel::inRun() const { return next_ == run_.next && next_ < run_.end; }

// The line at next_ when it lies in the buffer with its CR and the byte
// after that: its length, and where the line after it starts.
bool FileChannel::findPlainLine(std::size_t& length, std::size_t& after) const {
  const char* from = buffer_.get() + next_;
  const char* end = buffer_.get() + count_;
  const auto* cr =
      static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
  if (cr == nullptr || end - cr < 2 || (cr != from && cr[-1] == '\n')) return false;
  length = static_cast<std::size_t>(cr - from);
  after = next_ + length + (cr[1] == '\n' ? 2 : 1);
  return true;
}

void FileChannel::takeRecord(std::string_view& line) {
  line = std::string_view(buffer_.get() + next_, run_.length);
  next_ += run_.length + 2;
  run_.next = next_;
}

// After a line of `length` bytes, as in a log of fixed-length records: the
// lines that follow with the same length, each ended by a CR LF that no LF
// precedes, and with no other CR among them, form a run. Their first CR
// stands where their length puts it, so they need no search. When another
// CR is found among them, no run is tried again before their end.
void FileChannel::startRun(std::size_t length) {
  std::size_t record = length + 2;
  std::size_t lines = recordsFrom(next_, length);
  std::size_t end = next_ + lines * record;
  bool onlyTheirCrs = countOf(buffer_.get() + next_, lines * record, '\r') == lines;
  run_ = {next_, onlyTheirCrs ? end : next_, length, onlyTheirCrs ? 0 : end};
}

// How many records of `length` bytes follow one another from `at`, each
// ended by a CR LF that no LF precedes.
std::size_t FileChannel::recordsFrom(std::size_t at, std::size_t length) const {
  std::size_t record = length + 2;
  std::size_t most = (count_ - at) / record;
  const char* end = buffer_.get() + at + length;  // where the first CR should stand
  constexpr auto kCrLf = std::bit_cast<uint16_t>(std::array<char, 2>{'\r', '\n'});
  std::size_t lines = 0;
  for (; lines < most; ++lines, end += record) {
    uint16_t ending;
    std::memcpy(&ending, end, sizeof ending);
    if (ending != kCrLf || (length != 0 && end[-1] == '\n')) break;
  }
  return lines;
}

// Any other line, byte rule by byte rule. The runs between the bytes that need
// care are copied from the buffer whole.
void FileChannel::collectLine(std::string& line) {
  bool afterLf = false;
  for (;;) {
    if (next_ == count_ && !fill()) return;
    const char* from = buffer_.get() + next_;
    const char* stop = findLineControl(from, buffer_.get() + count_);
    if (stop != from) {
      line.append(from, static_cast<std::size_t>(stop - from));
      afterLf = false;
    }
    next_ = static_cast<std::size_t>(stop - buffer_.get());
    if (next_ == count_) continue;
    ++next_;
    if (lineControl(*stop, line, afterLf)) return;
  }
}

// A byte that needs care in a line; true when it ends the line. An LF is
// kept, and so is a CR directly after LFs; NUL vanishes.
bool FileChannel::lineControl(char c, std::string& line, bool& afterLf) {
  switch (c) {
    case '\r':
      if (!afterLf) {
        finishCr();
        return true;
      }
      line += '\r';
      afterLf = false;
      return false;
    case '\n':
      line += '\n';
      afterLf = true;
      return false;
    case kEndMark:
      reachEnd();
      return true;
    default:
      return false;
  }
}

void FileChannel::write(std::string_view bytes) {
  requireDirection(true);
  while (!bytes.empty()) {
    std::size_t n = std::min(bytes.size(), kBlockSize - count_);
    std::memcpy(buffer_.get() + count_, bytes.data(), n);
    count_ += n;
    bytes.remove_prefix(n);
    if (count_ == kBlockSize) transfer();
  }
}

// The buffer counts as emptied even when the transfer fails. The file's old
// content goes at the first transfer.
void FileChannel::transfer() {
  std::size_t n = std::exchange(count_, 0);
  if (emptyFirst_) {
    file_.truncate();
    emptyFirst_ = false;
  }
  file_.write(buffer_.get(), n);
}

void FileChannel::close() {
  if (output_ && (count_ > 0 || emptyFirst_)) transfer();
  file_.close();
}

namespace {

using Channels = std::array<std::unique_ptr<FileChannel>, ChannelTable::kChannels + 1>;

void checkNumber(int channel) {
  if (channel < 1 || channel > ChannelTable::kChannels) throw RunError(kIllegalFunctionCall);
}

// The checks that every open makes first, in this order: the channel number,
// the name (64), the channel already open (55). Gives the path to open.
std::string pathToOpen(const Channels& channels, int channel, std::string_view name) {
  checkNumber(channel);
  if (isBadFileName(name)) throw RunError(kBadFileName);
  if (channels[channel]) throw RunError(kFileAlreadyOpen);
  return resolveDosPath(name);
}

// A file is written through one channel only: 55 when another has it open.
void refuseIfOpen(const Channels& channels, const std::string& path) {
  std::optional<FileIdentity> identity = identityOf(path);
  if (!identity) return;
  for (const auto& channel : channels) {
    if (channel && channel->identity() == identity) throw RunError(kFileAlreadyOpen);
  }
}

// A full disk closes the channel; so does any failure of a replacement,
// whose new file can no longer be complete.
bool closesOnFailure(const FileChannel& channel, const RunError& error) {
  return error.number() == kDiskFull || channel.replaces();
}

}  // namespace

ChannelTable::ChannelTable() = default;

// A replacement that no closeChannel finished is abandoned, never committed:
// its new file may be incomplete.
ChannelTable::~ChannelTable() {
  for (auto& channel : channels_) {
    if (!channel || channel->replaces()) continue;
    try {
      channel->close();
    } catch (const RunError&) {
      // Nothing is left to tell.
    }
  }
}

void ChannelTable::openForInput(int channel, std::string_view name, Sharing) {
  std::string path = pathToOpen(channels_, channel, name);
  channels_[channel] = std::make_unique<FileChannel>(OpenFile::forInput(path), false);
}

void ChannelTable::openForOutput(int channel, std::string_view name) {
  std::string path = pathToOpen(channels_, channel, name);
  refuseIfOpen(channels_, path);
  channels_[channel] = std::make_unique<FileChannel>(OpenFile::forOutput(path), true);
}

void ChannelTable::openForReplace(int channel, std::string_view name) {
  std::string path = pathToOpen(channels_, channel, name);
  refuseIfOpen(channels_, path);
  channels_[channel] = std::make_unique<FileChannel>(OpenFile::forReplace(path), true);
}

template <class T>
T ChannelTable::readItem(int channel) {
  FileChannel& file = open(channel);
  if constexpr (std::is_same_v<T, std::string>) {
    return file.readText();
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return roundToInteger(textValue(file.readNumber()));
  } else {
    return toSingle(textValue(file.readNumber()));
  }
}

template std::string ChannelTable::readItem<std::string>(int);
template int16_t ChannelTable::readItem<int16_t>(int);
template float ChannelTable::readItem<float>(int);

void ChannelTable::readLine(int channel, std::string& line) { open(channel).readLine(line); }

bool ChannelTable::takeLineInBlock(int channel, std::string_view& line) {
  return open(channel).takeLine(line);
}

bool ChannelTable::takeRecordsInBlock(int channel, std::string_view& records,
                                      std::size_t& length) {
  return open(channel).takeRecords(records, length);
}

void ChannelTable::writeText(int channel, std::string_view text) {
  FileChannel& file = open(channel);
  try {
    file.write(text);
  } catch (const RunError& error) {
    if (closesOnFailure(file, error)) channels_[channel].reset();
    throw;
  }
}

void ChannelTable::writeInteger(int channel, int16_t value) {
  writeText(channel, numberItemText(value));
}

void ChannelTable::endLine(int channel) { writeText(channel, "\r\n"); }

// The channel is closed even when the last transfer fails.
void ChannelTable::closeChannel(int channel) {
  checkNumber(channel);
  std::unique_ptr<FileChannel> file = std::move(channels_[channel]);
  if (file) file->close();
}

// Every channel is closed; the first failure is raised after the last.
void ChannelTable::closeAllChannels() {
  std::optional<RunError> failure;
  for (int channel = 1; channel <= kChannels; ++channel) {
    try {
      closeChannel(channel);
    } catch (const RunError& error) {
      if (!failure) failure = error;
    }
  }
  if (failure) throw *failure;
}

FileChannel& ChannelTable::open(int channel) {
  checkNumber(channel);
  if (!channels_[channel]) throw RunError(kIllegalFunctionCall);
  return *channels_[channel];
}

bool fileExists(std::string_view name) {
  if (isBadFileName(name)) return false;
  struct stat info;
  return stat(resolveDosPath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void renameFile(std::string_view from, std::string_view to) {
  if (isBadFileName(from) || isBadFileName(to)) throw RunError(kBadFileName);
  std::string source = resolveDosPath(from);
  if (std::rename(source.c_str(), resolveDosPath(to).c_str()) != 0) {
    raiseOpenError(errno, FileAccess::kOutput, source);
  }
}

}  // namespace venkalo
