// Reading items (a text or a number, ended by a comma, a CR or the end) from
// an input channel byte by byte; a read ends just after what ended its item.
#include <algorithm>
#include <string>
#include <string_view>

#include "textio/open_channel.h"
#include "textio/run_error.h"

namespace venkalo {

// Appends `bytes` to `text` up to `most` bytes in all; what does not fit is
// dropped, and the channel notes that it cut something.
void OpenChannel::keep(std::string& text, std::string_view bytes, std::size_t most) {
  std::size_t room = most - std::min(most, text.size());
  if (bytes.size() > room) {
    cut_ = true;
    bytes = bytes.substr(0, room);
  }
  text.append(bytes);
}

// The value of an unquoted text item, whose blanks and tabs at the start
// collectUnquoted has dropped already: a leading quote gives the text after
// it up to the next quote, and otherwise the blanks at the end are dropped
// (tabs at the end stay). It keeps kLongestText bytes; the item kept one
// byte more and noted what came beyond that (beyond_), which tells whether
// the value was longer.
std::string OpenChannel::unquotedText(std::string_view item) {
  if (item.empty()) return {};
  if (item.front() == '"') {
    item.remove_prefix(1);
    std::size_t quote = item.find('"');
    if (quote != std::string_view::npos) return std::string(item.substr(0, quote));
    if (beyond_.first != kNone && beyond_.first != '"') cut_ = true;
    return std::string(item);
  }
  if (beyond_.nonBlank || (item.size() > kLongestText && item[kLongestText] != ' ')) {
    cut_ = true;
    return std::string(item.substr(0, kLongestText));
  }
  return std::string(item.substr(0, item.find_last_not_of(' ') + 1));
}

// The first byte of an item after the blanks before it (tabs are not
// skipped); the end of the file here fails the read.
int OpenChannel::firstByteOfItem() {
  int c = takeByte();
  while (c == ' ') c = takeByte();
  if (c == kEnd) throw RunError(kInputPastEnd);
  return c;
}

bool OpenChannel::atItemsEnd() {
  requireDirection(false);
  int c = takeByte();
  while (c == ' ') c = takeByte();
  if (c != kEnd) {
    giveBack();
    return false;
  }
  itemEnd_ = ItemEnd::kEnd;
  return true;
}

// Collects one item's bytes and consumes what ends it, noting that in
// itemEnd_. True when quoted.
bool OpenChannel::collectItem(Kind kind, std::string& item) {
  itemEnd_ = ItemEnd::kEnd;
  int c = firstByteOfItem();
  if (kind == Kind::kText && c == '"') {
    collectQuoted(item);
    itemEnd_ = finishItem();
    return true;
  }
  switch (collectUnquoted(c, kind, item)) {
    case Ending::kComma:
      itemEnd_ = ItemEnd::kComma;
      break;
    case Ending::kCr:
      finishCr();
      itemEnd_ = ItemEnd::kLine;
      break;
    case Ending::kOther:
      itemEnd_ = finishItem();
      break;
  }
  return false;
}

// Everything up to the closing quote or the end of the file: commas,
// blanks and line ends included.
void OpenChannel::collectQuoted(std::string& item) {
  for (int c = takeByte(); c != kEnd && c != '"'; c = takeByte()) {
    char byte = static_cast<char>(c);
    keep(item, std::string_view(&byte, 1));
  }
}

// From `c` to the CR, comma, blank (numbers only) or end of the file that
// ends the item. An LF is kept in a number and dropped from a text; a CR
// directly after LFs is dropped; neither ends the item. A text drops its
// blanks and tabs in front and keeps one byte more than its value may
// (a leading quote), noting in beyond_ what came after that.
OpenChannel::Ending OpenChannel::collectUnquoted(int c, Kind kind, std::string& item) {
  bool afterLf = false;
  beyond_ = {};
  const std::size_t most = kind == Kind::kText ? kLongestText + 1 : kLongestText;
  for (; c != kEnd; c = takeByte()) {
    if (c == '\r' && !afterLf) return Ending::kCr;
    if (c == ',') return Ending::kComma;
    if (c == ' ' && kind == Kind::kNumber) return Ending::kOther;
    afterLf = c == '\n';
    if (c == '\r' || (c == '\n' && kind == Kind::kText)) continue;
    if (kind == Kind::kText && item.empty() && (c == ' ' || c == '\t')) continue;
    if (item.size() < most) {
      item += static_cast<char>(c);
    } else if (kind == Kind::kNumber) {
      cut_ = true;
    } else {
      if (beyond_.first == kNone) beyond_.first = c;
      beyond_.nonBlank |= c != ' ';
    }
  }
  return Ending::kOther;
}

// After an item not ended by a comma or CR: blanks are skipped, a comma is
// consumed, a CR ends the line; any other byte is left for the next read.
ItemEnd OpenChannel::finishItem() {
  int c = takeByte();
  while (c == ' ') c = takeByte();
  switch (c) {
    case kEnd: return ItemEnd::kEnd;
    case ',': return ItemEnd::kComma;
    case '\r':
      finishCr();
      return ItemEnd::kLine;
    default:
      giveBack();
      return ItemEnd::kOther;
  }
}

// After a CR: an LF is consumed with it; any other byte is left.
void OpenChannel::finishCr() {
  int c = takeByte();
  if (c != kEnd && c != '\n') giveBack();
}

std::string OpenChannel::readText() {
  requireDirection(false);
  std::string item;
  return collectItem(Kind::kText, item) ? item : unquotedText(item);
}

std::string OpenChannel::readNumber() {
  requireDirection(false);
  std::string item;
  collectItem(Kind::kNumber, item);
  return item;
}

}  // namespace venkalo
