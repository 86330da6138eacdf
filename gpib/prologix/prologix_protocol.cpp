/*
 * Turns data and commands into the lines a Prologix-style adapter reads, and splits such a byte
 * stream back into lines. Feed consumes one byte at a time and keeps its state in the parser
 * between calls, so a line or an escape may be cut anywhere; Emit closes a line and resets that
 * state.
 */
#include "gpib/prologix/prologix_protocol.h"

#include <algorithm>

namespace quorlin::gpib::prologix {

void AppendDataLine(std::string& out, std::string_view data) {
  // Room for one escape in eight bytes and the LF; data with more reserved bytes only costs a
  // reallocation.
  out.reserve(out.size() + data.size() + data.size() / 8 + 1);
  for (const char c : data) {
    if (IsReserved(c)) out += kEsc;
    out += c;
  }
  out += '\n';
}

std::string DataLine(std::string_view data) {
  std::string out;
  AppendDataLine(out, data);
  return out;
}

void AppendCommandLine(std::string& out, std::string_view command) {
  out += command;
  out += '\n';
}

std::optional<std::size_t> BlockLength(std::string_view start) {
  constexpr std::size_t kHeaderBytes = 4;
  if (start.size() < kHeaderBytes || start[0] != '#' || start[1] != 'A') return std::nullopt;
  const auto first = static_cast<unsigned char>(start[2]);
  const auto second = static_cast<unsigned char>(start[3]);
  // Bytes 1 and 2 read as 513 or 258, so the result is 4 + 513 = 517. The unsigned casts above
  // keep bytes from 0x80 up from turning negative.
  const std::size_t count = std::max<std::size_t>(first | second << 8, first << 8 | second);
  return kHeaderBytes + count;
}

void LineParser::Emit(std::vector<Line>& out) {
  if (!started_ && plusCount_ == 1) text_.push_back('+');  // a lone '+' is data
  const bool command = started_ && command_;
  // A bare "++" still comes out as a command with empty text, while an empty data line is dropped,
  // so CR LF ends one line and not two.
  if (!overflowed_ && (command || !text_.empty())) out.push_back({command, std::move(text_)});
  text_.clear();
  escaped_ = false;
  command_ = false;
  overflowed_ = false;
  plusCount_ = 0;
  started_ = false;
}

void LineParser::Feed(std::string_view bytes, std::vector<Line>& out) {
  for (const char c : bytes) {
    if (!escaped_ && (c == '\r' || c == '\n')) {
      Emit(out);
      continue;
    }
    if (!escaped_ && c == kEsc) {
      escaped_ = true;
      continue;
    }
    const bool literal = escaped_;
    escaped_ = false;
    if (!started_) {
      if (!literal && c == '+') {
        if (++plusCount_ == 2) {
          started_ = true;
          command_ = true;
        }
        continue;
      }
      started_ = true;
      command_ = false;
      // Gives back a '+' held while the kind was open: "+5" becomes the data "+5".
      text_.assign(static_cast<std::size_t>(plusCount_), '+');
    }
    if (overflowed_) continue;
    text_ += c;
    if (text_.size() >= kMaxLineBytes) {
      if (command_) {
        // started_ and command_ stay set, so the rest of the long command is skipped up to its
        // terminator and not taken for a new line.
        overflowed_ = true;
        text_.clear();
      } else {
        out.push_back({false, std::move(text_), false});
        text_.clear();
      }
    }
  }
}

}  // namespace quorlin::gpib::prologix
