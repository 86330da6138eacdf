#pragma once
// The analyzer's input buffer as its parser reads it.
//
// A command ends at ';', at a line feed, or with the last byte of a write
// that asserted EOI. So "IDN?" answers when written with EOI or followed by
// a line feed, and a partial command left at the end of a write with EOI is
// taken as it stands (and refused if it means nothing) instead of spoiling
// the next write's first command. Without EOI a command may span writes.
//
// After a command that announces data (ExpectBlock), the next item is that
// data instead:
//   binary  blanks, CR or LF may come first; then "#A", a 2-byte length
//           (most or least significant byte first, as the block's owner
//           says), then exactly that many bytes of any value;
//   values  ASCII text up to the next ';', line feed or end of a write
//           (CR and LF before it skipped).
// A binary block whose header is damaged or whose length is not the one
// expected is refused, and the input is skipped to the end of that write
// (the host sends a block with EOI on its last byte); one that a write's end
// cuts short is refused at that end.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "simulator/error_queue.h"

namespace quorlin::sim {

class CommandInput {
 public:
  // Longer text without an end is noise: it is dropped rather than kept.
  static constexpr std::size_t kLongestCommand = 4096;
  // 1601 points of two values of at most 32 characters and a comma each.
  static constexpr std::size_t kLongestValues = 1601 * 2 * 33;

  struct BlockFormat {
    bool binary = true;
    std::size_t bytes = 0;  // binary: the length the header must give
    bool msbFirst = false;  // binary: the order of the length's bytes
  };

  struct Item {
    enum class Kind {
      kCommand,  // text: the command, untrimmed, without its ';' or line feed
      kBlock,    // text: the data (binary: after the header)
      kRefused,  // a block refused with error
      kRunaway,  // text: the first 64 bytes of a command dropped for its length
    };
    Kind kind = Kind::kCommand;
    std::string text;
    AnalyzerError error = AnalyzerError::kBlockInput;
  };

  void Append(std::string_view bytes, bool end);
  // The next complete item; nullopt while only part of one has arrived.
  std::optional<Item> Next();
  // The next item is the data of format.
  void ExpectBlock(BlockFormat format) { expected_ = format; }
  bool expectingBlock() const { return expected_.has_value(); }
  // Bytes received and not yet taken.
  std::size_t buffered() const { return bytes_.size() - pos_; }
  void Clear();

 private:
  // Runaway past longest bytes without an end.
  std::optional<Item> NextCommand(std::size_t longest);
  std::optional<Item> NextBinary(const BlockFormat& format);
  std::optional<Item> NextValues();
  Item Refuse(AnalyzerError error, bool skipToEnd);
  void DropEndsUpTo(std::size_t position);
  std::size_t NextEnd() const;  // npos when none

  std::string bytes_;
  std::size_t pos_ = 0;
  std::deque<std::size_t> ends_;  // offsets in bytes_ just past a byte sent with EOI
  std::optional<BlockFormat> expected_;
  bool skipToEnd_ = false;
};

}  // namespace quorlin::sim
