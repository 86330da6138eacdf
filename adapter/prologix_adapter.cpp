#include "adapter/prologix_adapter.h"

#include <charconv>
#include <chrono>
#include <optional>

#include "base/whole_number.h"
#include "simulator/command_text.h"

namespace quorlin::adapter {

namespace {

constexpr int kReadUntilEoi = -1;

// The next blank-separated word of s, taken off its front.
std::string_view NextWord(std::string_view& s) {
  s = TrimBlanks(s);
  std::size_t n = 0;
  while (n < s.size() && s[n] != ' ' && s[n] != '\t') ++n;
  const std::string_view word = s.substr(0, n);
  s.remove_prefix(n);
  return word;
}

std::optional<int> Number(std::string_view word, int low, int high) {
  int v = 0;
  if (!ParseWholeNumber(word, v) || v < low || v > high) return std::nullopt;
  return v;
}

void AppendNumber(std::string& out, int value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void Answer(std::string& out, int value) {
  AppendNumber(out, value);
  out += "\r\n";
}

// "PAD", or "PAD SAD" when a secondary address is set.
void AnswerAddress(std::string& out, int pad, int sad) {
  AppendNumber(out, pad);
  if (sad != 0) {
    out += ' ';
    AppendNumber(out, sad);
  }
  out += "\r\n";
}

}  // namespace

void PrologixAdapter::Receive(std::string_view bytes, std::string& out) {
  lines_.clear();
  parser_.Feed(bytes, lines_);
  for (const gpib::prologix::Line& line : lines_) {
    if (line.command)
      Command(line.text, out);
    else
      Data(line.text, out);
  }
}

bool PrologixAdapter::AnalyzerAddressed() const { return AnalyzerAt(pad_, sad_); }

bool PrologixAdapter::AnalyzerAt(int pad, int sad) const {
  return pad == sim::SimulatedAnalyzer::kAddress && sad == 0 && analyzer_.listening();
}

void PrologixAdapter::SerialPoll(int pad, int sad, std::string& out) {
  if (mode_ != 1) return;
  if (!AnalyzerAt(pad, sad)) {
    // Nobody answers the poll: the adapter gives up as on a read.
    analyzer_.clock().Advance(std::chrono::milliseconds(readTimeoutMs_));
    return;
  }
  Answer(out, analyzer_.StatusByte());
}

void PrologixAdapter::Command(std::string_view text, std::string& out) {
  std::string_view args = text;
  const std::string name = ToLower(NextWord(args));
  const std::string_view first = NextWord(args);
  const std::string_view second = NextWord(args);
  const bool query = first.empty();

  // A 0/1 or ranged setting: answered without a value, set with a good one.
  const auto setting = [&](int& field, int low, int high) {
    if (query) {
      Answer(out, field);
    } else if (const auto v = Number(first, low, high)) {
      field = *v;
    }
  };
  const auto flag = [&](bool& field) {
    int v = field ? 1 : 0;
    setting(v, 0, 1);
    field = v != 0;
  };

  if (name == "mode") {
    setting(mode_, 0, 1);
  } else if (name == "addr") {
    if (query) {
      AnswerAddress(out, pad_, sad_);
    } else if (const auto p = Number(first, 0, 30)) {
      if (second.empty()) {
        pad_ = *p;
        sad_ = 0;
      } else if (const auto s = Number(second, 96, 126)) {
        pad_ = *p;
        sad_ = *s;
      }
    }
  } else if (name == "auto") {
    flag(autoRead_);
  } else if (name == "eoi") {
    flag(eoi_);
  } else if (name == "eos") {
    setting(eos_, 0, 3);
  } else if (name == "eot_enable") {
    flag(eotEnable_);
  } else if (name == "eot_char") {
    setting(eotChar_, 0, 255);
  } else if (name == "read_tmo_ms") {
    setting(readTimeoutMs_, 1, 32000);
  } else if (name == "read") {
    if (query || ToLower(first) == "eoi") {
      Read(kReadUntilEoi, out);
    } else if (const auto stop = Number(first, 0, 255)) {
      Read(*stop, out);
    }
  } else if (name == "loc") {
    if (AnalyzerAddressed()) analyzer_.GoToLocal();
  } else if (name == "clr") {
    if (AnalyzerAddressed()) {
      // A device clear drops a reply nobody read.
      analyzer_.DropReply();
    }
  } else if (name == "spoll") {
    // The addressed device, or the one named, without changing ++addr.
    int pad = pad_, sad = sad_;
    if (!query) {
      const auto p = Number(first, 0, 30);
      const auto s = second.empty() ? std::optional<int>(0) : Number(second, 96, 126);
      if (!p || !s) return;
      pad = *p;
      sad = *s;
    }
    SerialPoll(pad, sad, out);
  } else if (name == "srq") {
    // The model never requests service.
    if (mode_ == 1) Answer(out, 0);
  } else if (name == "ver") {
    out += kVersion;
    out += "\r\n";
  }
  // ifc, savecfg and anything unknown: nothing to do.
}

void PrologixAdapter::Data(std::string_view text, std::string& out) {
  if (mode_ != 1) return;
  if (AnalyzerAddressed()) {
    static constexpr std::string_view kEos[] = {"\r\n", "\r", "\n", ""};
    std::string bytes(text);
    bytes += kEos[eos_];
    analyzer_.Receive(bytes);
  }
  if (autoRead_) Read(kReadUntilEoi, out);
}

void PrologixAdapter::Read(int stop, std::string& out) {
  if (mode_ != 1) return;
  const std::chrono::milliseconds gap(readTimeoutMs_);
  // The adapter gives up after its gap limit and sends nothing; a reply that comes in time (a sweep ending) is read.
  if (!AnalyzerAddressed()) {
    analyzer_.clock().Advance(gap);
    return;
  }
  if (analyzer_.AwaitReply(gap) != sim::SimulatedAnalyzer::WaitResult::kReady) return;
  std::size_t limit = analyzer_.PendingReply().size();
  if (stop != kReadUntilEoi) {
    const std::size_t at = analyzer_.PendingReply().find(static_cast<char>(stop));
    if (at != std::string_view::npos) limit = at + 1;
  }
  const std::size_t start = out.size();
  out.resize(start + limit);
  bool end = false;
  const std::size_t n = analyzer_.TakeReply(out.data() + start, limit, end);
  out.resize(start + n);
  if (end && eotEnable_) out += static_cast<char>(eotChar_);
}

}  // namespace quorlin::adapter
