/*
 * Cuts a byte stream into commands and announced data blocks. Append adds bytes and records where
 * each write with EOI stopped; Next takes one item from pos_ on, and ExpectBlock decides whether
 * that is a command or data. While an item is incomplete, Next returns nullopt and leaves its
 * bytes for a later call. Refuse ends the wait for a block, either at once or by skipping to the
 * end of the write.
 */
#include "simulator/command_input.h"

namespace quorlin::sim {

namespace {

constexpr std::size_t kNone = std::string::npos;
constexpr std::size_t kHeaderBytes = 4;  // "#A" and the length
constexpr std::size_t kRunawayShown = 64;

}  // namespace

void CommandInput::Append(std::string_view bytes, bool end) {
  // What has been taken goes once it is the bulk, so the buffer stays the size of what waits.
  if (pos_ > 0 && (pos_ == bytes_.size() || pos_ >= kLongestCommand)) {
    bytes_.erase(0, pos_);
    // The ends are offsets into bytes_, so they must shift with the erased front; none lies before
    // pos_, so none wraps below zero.
    for (std::size_t& e : ends_) e -= pos_;
    pos_ = 0;
  }
  bytes_.append(bytes);
  if (end && !bytes.empty()) ends_.push_back(bytes_.size());
}

void CommandInput::Clear() {
  bytes_.clear();
  pos_ = 0;
  ends_.clear();
  expected_.reset();
  skipToEnd_ = false;
}

// After "IDN?;" sent with EOI the separator has already ended the command; the end at offset 5
// must go, or it would yield an empty command.
void CommandInput::DropEndsUpTo(std::size_t position) {
  while (!ends_.empty() && ends_.front() <= position) ends_.pop_front();
}

std::size_t CommandInput::NextEnd() const { return ends_.empty() ? kNone : ends_.front(); }

CommandInput::Item CommandInput::Refuse(AnalyzerError error, bool skipToEnd) {
  expected_.reset();
  skipToEnd_ = skipToEnd;
  Item item;
  item.kind = Item::Kind::kRefused;
  item.error = error;
  return item;
}

std::optional<CommandInput::Item> CommandInput::Next() {
  DropEndsUpTo(pos_);
  if (skipToEnd_) {
    if (ends_.empty()) {
      // The flag stays set, so the bytes of later appends are dropped too until an end arrives.
      pos_ = bytes_.size();
      return std::nullopt;
    }
    pos_ = ends_.front();
    ends_.pop_front();
    skipToEnd_ = false;
  }
  if (expected_) return expected_->binary ? NextBinary(*expected_) : NextValues();
  return NextCommand(kLongestCommand);
}

std::optional<CommandInput::Item> CommandInput::NextCommand(std::size_t longest) {
  const std::size_t separator = bytes_.find_first_of(";\n", pos_);
  const std::size_t end = NextEnd();
  Item item;
  if (separator != kNone && separator < end) {
    item.text = bytes_.substr(pos_, separator - pos_);
    pos_ = separator + 1;
    return item;
  }
  if (end != kNone) {
    item.text = bytes_.substr(pos_, end - pos_);
    pos_ = end;
    ends_.pop_front();
    return item;
  }
  if (buffered() > longest) {
    item.kind = Item::Kind::kRunaway;
    item.text = bytes_.substr(pos_, kRunawayShown);
    pos_ = bytes_.size();
    return item;
  }
  return std::nullopt;
}

std::optional<CommandInput::Item> CommandInput::NextBinary(const BlockFormat& format) {
  while (pos_ < bytes_.size() && (bytes_[pos_] == ' ' || bytes_[pos_] == '\r' || bytes_[pos_] == '\n')) ++pos_;
  DropEndsUpTo(pos_);
  const std::size_t available = bytes_.size() - pos_;
  const std::size_t end = NextEnd();
  if (available >= 1 && bytes_[pos_] != '#') return Refuse(AnalyzerError::kBlockInput, true);
  if (available >= 2 && bytes_[pos_ + 1] != 'A') return Refuse(AnalyzerError::kBlockInput, true);
  // The cut already sits at the write's end, so nothing is skipped and the next write is read
  // afresh.
  const auto cutAt = [&](std::size_t e) {
    pos_ = e;
    ends_.pop_front();
    return Refuse(AnalyzerError::kBlockInput, false);
  };
  if (end != kNone && end < pos_ + kHeaderBytes) return cutAt(end);
  if (available < kHeaderBytes) return std::nullopt;

  // With msbFirst the bytes 0C 80 (hex) give 12 * 256 + 128 = 3200; the other order sends 80 0C.
  // The unsigned char cast keeps 80 from turning negative.
  const unsigned high = static_cast<unsigned char>(bytes_[pos_ + (format.msbFirst ? 2 : 3)]);
  const unsigned low = static_cast<unsigned char>(bytes_[pos_ + (format.msbFirst ? 3 : 2)]);
  const std::size_t length = high << 8 | low;
  if (length != format.bytes) {
    pos_ += kHeaderBytes;
    return Refuse(AnalyzerError::kBlockLength, true);
  }
  // An end exactly after the last data byte is a whole block, not a cut.
  if (end != kNone && end < pos_ + kHeaderBytes + length) return cutAt(end);
  if (available < kHeaderBytes + length) return std::nullopt;
  Item item;
  item.kind = Item::Kind::kBlock;
  item.text = bytes_.substr(pos_ + kHeaderBytes, length);
  pos_ += kHeaderBytes + length;
  expected_.reset();
  return item;
}

std::optional<CommandInput::Item> CommandInput::NextValues() {
  while (pos_ < bytes_.size() && (bytes_[pos_] == '\r' || bytes_[pos_] == '\n')) ++pos_;
  DropEndsUpTo(pos_);
  std::optional<Item> text = NextCommand(kLongestValues);
  if (!text) return std::nullopt;
  // NextCommand has already dropped the buffered text, so no skip is asked for.
  if (text->kind == Item::Kind::kRunaway) return Refuse(AnalyzerError::kBlockLength, false);
  text->kind = Item::Kind::kBlock;
  expected_.reset();
  return text;
}

}  // namespace quorlin::sim
