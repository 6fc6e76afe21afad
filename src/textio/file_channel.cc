// The channel table: checks channel numbers and names, opens each channel's
// file, and hands every operation to the open channel; it owns them all.
#include "textio/file_channel.h"

#include <optional>
#include <type_traits>
#include <utility>

#include "textio/dos_path.h"
#include "textio/number_text.h"
#include "textio/open_channel.h"
#include "textio/open_file.h"
#include "textio/run_error.h"

namespace venkalo {
namespace {

using Channels = std::array<std::unique_ptr<OpenChannel>, ChannelTable::kChannels + 1>;

void checkNumber(int channel) {
  if (channel < 1 || channel > ChannelTable::kChannels) throw RunError(kIllegalFunctionCall);
}

// The checks that every open makes first, in this order: the channel number,
// the name (64), the channel already open (55). Gives the path to open.
std::string pathToOpen(const Channels& channels, int channel, std::string_view name,
                       const DriveMap& drives) {
  checkNumber(channel);
  if (isBadFileName(name)) throw RunError(kBadFileName);
  if (channels[channel]) throw RunError(kFileAlreadyOpen);
  return lookUpDosPath(name, drives);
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
bool closesOnFailure(const OpenChannel& channel, const RunError& error) {
  return error.number() == kDiskFull || channel.replaces();
}

}  // namespace

ChannelTable::ChannelTable() = default;

// A replacement that no closeChannel finished is abandoned, never committed:
// its new file may be incomplete.
ChannelTable::~ChannelTable() { abandonAllChannels(); }

void ChannelTable::abandonAllChannels() noexcept {
  for (auto& channel : channels_) {
    if (channel && !channel->replaces()) {
      try {
        channel->close();
      } catch (...) {
        // Nothing is left to tell.
      }
    }
    channel.reset();
  }
}

// A shared file is read up to the size it had when it was opened: bytes its
// writers add meanwhile are left for the next run, so no read goes on for
// as long as they write.
void ChannelTable::openForInput(int channel, std::string_view name, Sharing sharing,
                                LineEnds lineEnds) {
  std::string path = pathToOpen(channels_, channel, name, drives_);
  OpenFile file = OpenFile::forInput(path);
  if (sharing == Sharing::kShared) file.endAtOpenedSize();
  channels_[channel] = std::make_unique<OpenChannel>(std::move(file), false, lineEnds);
}

void ChannelTable::openForReplace(int channel, std::string_view name) {
  std::string path = pathToOpen(channels_, channel, name, drives_);
  refuseIfOpen(channels_, path);
  channels_[channel] = std::make_unique<OpenChannel>(OpenFile::forReplace(path), true);
}

void ChannelTable::openForReplaceNoLink(int channel, std::string_view name) {
  std::string path = pathToOpen(channels_, channel, name, drives_);
  refuseIfOpen(channels_, path);
  channels_[channel] = std::make_unique<OpenChannel>(OpenFile::forReplaceNoLink(path), true);
}

template <class T>
T ChannelTable::readItem(int channel) {
  if constexpr (std::is_same_v<T, std::string>) {
    return open(channel).readText();
  } else {
    std::string itemText;
    return readItem<T>(channel, itemText);
  }
}

template <class T>
T ChannelTable::readItem(int channel, std::string& itemText) {
  static_assert(std::is_same_v<T, int16_t> || std::is_same_v<T, float>);
  itemText = open(channel).readNumber();
  if constexpr (std::is_same_v<T, int16_t>) {
    return roundToInteger(textValue(itemText));
  } else {
    return toSingle(textValue(itemText));
  }
}

template std::string ChannelTable::readItem<std::string>(int);
template int16_t ChannelTable::readItem<int16_t>(int);
template float ChannelTable::readItem<float>(int);
template int16_t ChannelTable::readItem<int16_t>(int, std::string&);
template float ChannelTable::readItem<float>(int, std::string&);

ItemEnd ChannelTable::itemEnd(int channel) { return open(channel).itemEnd(); }

bool ChannelTable::readsUnixLines(int channel) { return open(channel).readsUnixLines(); }

bool ChannelTable::mixesLineEnds(int channel) { return open(channel).mixesLineEnds(); }

bool ChannelTable::droppedByteOrderMark(int channel) { return open(channel).droppedByteOrderMark(); }

bool ChannelTable::bytesFollowEndMark(int channel) { return open(channel).bytesFollowEndMark(); }

bool ChannelTable::cutLongText(int channel) { return open(channel).cutLongText(); }

void ChannelTable::readLine(int channel, std::string& line) { open(channel).readLine(line); }

bool ChannelTable::viewLine(int channel, std::string_view& line) {
  return open(channel).viewLine(line);
}

bool ChannelTable::viewRecords(int channel, std::string_view& records, std::size_t& length,
                               std::size_t& stride) {
  return open(channel).viewRecords(records, length, stride);
}

uint64_t ChannelTable::fileSize(int channel) { return open(channel).fileSize(); }

std::size_t ChannelTable::readAt(int channel, uint64_t offset, char* buffer, std::size_t size) {
  return open(channel).readAt(offset, buffer, size);
}

uint64_t ChannelTable::partStart(int channel) { return open(channel).partStart(); }

void ChannelTable::readPart(int channel, uint64_t from, uint64_t to) {
  open(channel).readPart(from, to);
}

std::optional<FileIdentity> ChannelTable::identity(int channel) { return open(channel).identity(); }

const FileStatus& ChannelTable::openedStatus(int channel) { return open(channel).openedStatus(); }

void ChannelTable::writeText(int channel, std::string_view text) {
  OpenChannel& file = open(channel);
  try {
    file.write(text);
  } catch (const RunError& error) {
    if (closesOnFailure(file, error)) channels_[channel].reset();
    throw;
  }
}

void ChannelTable::endLine(int channel) { writeText(channel, "\r\n"); }

// The channel is closed even when the last transfer fails.
void ChannelTable::closeChannel(int channel) {
  checkNumber(channel);
  std::unique_ptr<OpenChannel> file = std::move(channels_[channel]);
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

OpenChannel& ChannelTable::open(int channel) {
  checkNumber(channel);
  if (!channels_[channel]) throw RunError(kIllegalFunctionCall);
  return *channels_[channel];
}

}  // namespace venkalo
