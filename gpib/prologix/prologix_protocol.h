#pragma once
// The line framing of Prologix-compatible GPIB adapters, shared by the host
// backend and the simulated adapter so both sides agree byte for byte.
//
// An unescaped CR or LF ends a line. A line whose first two bytes are an
// unescaped "++" is a command to the adapter; any other line is data for the
// addressed device. ESC (27) makes the next byte literal; the host puts it
// before every CR, LF, ESC and '+' in data.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::gpib::prologix {

inline constexpr char kEsc = 27;
// Longest line the adapter holds; a longer data line goes to the device in
// pieces of this size, a longer command is dropped.
inline constexpr std::size_t kMaxLineBytes = 4096;

inline bool IsReserved(char c) { return c == '\r' || c == '\n' || c == kEsc || c == '+'; }

// Data bytes escaped and ended by an unescaped LF.
std::string DataLine(std::string_view data);
void AppendDataLine(std::string& out, std::string_view data);
// "++" already included in command: "++addr 16" -> "++addr 16\n".
void AppendCommandLine(std::string& out, std::string_view command);

// The length of a reply that starts with a complete "#A" block header: the
// four header bytes and the count the header gives. The count's byte order
// differs between instruments of this family, so both readings are
// candidates and the longer is given: ending at the shorter could end on a
// data byte. Nullopt while the header is incomplete or the reply is none.
std::optional<std::size_t> BlockLength(std::string_view start);
// A byte of a reply of text: printable ASCII, tab, CR or LF.
constexpr bool IsReplyText(char c) { return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\r' || c == '\n'; }

struct Line {
  bool command = false;  // started with an unescaped "++"
  std::string text;      // unescaped, without the terminator; a command without "++"
  bool ends = true;      // false: a piece of a data line too long to hold, the rest to come
};

// Splits the bytes a host sends into lines. Bytes may arrive in any pieces;
// an unfinished line waits for the rest. Empty lines are dropped.
class LineParser {
 public:
  void Feed(std::string_view bytes, std::vector<Line>& out);
  // True while part of a line waits for its terminator.
  bool Partial() const { return started_ || escaped_ || plusCount_ != 0; }

 private:
  void Emit(std::vector<Line>& out);

  std::string text_;
  bool escaped_ = false;
  bool command_ = false;
  bool overflowed_ = false;  // a command grew too long: dropped up to its end
  int plusCount_ = 0;        // unescaped '+' seen at the very start (0-2)
  bool started_ = false;     // the line's kind is decided
};

}  // namespace quorlin::gpib::prologix
