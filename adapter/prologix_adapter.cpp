/*
 * Turns the host's bytes into lines, and each line into a ++ command or data for the simulated
 * analyzer, appending the answers to the caller's string. Commands go through one table, whose
 * entries either name a handler or point straight at a setting with its range. Data reaches the
 * analyzer only in controller mode and while the set address matches it, and replies come back
 * through Read. A read or poll that nobody answers costs its timeout on the analyzer's clock.
 */
#include "adapter/prologix_adapter.h"

#include <charconv>
#include <optional>
#include <tuple>
#include <utility>

#include "base/text.h"
#include "base/whole_number.h"

namespace quorlin::adapter {

namespace {

constexpr int kReadUntilEoi = -1;
constexpr int kMaxPad = 30;
constexpr int kFirstSad = 96;
constexpr int kLastSad = 126;
constexpr int kRequestService = 0x40;
constexpr std::size_t kMaxTriggered = 15;

// The words are views into s, so they are good only as long as the line they were cut from.
std::vector<std::string_view> WordsOf(std::string_view s) {
  std::vector<std::string_view> words;
  for (;;) {
    s = TrimBlanks(s);
    if (s.empty()) return words;
    std::size_t n = 0;
    while (n < s.size() && s[n] != ' ' && s[n] != '\t') ++n;
    words.push_back(s.substr(0, n));
    s.remove_prefix(n);
  }
}

// Refuses and never clamps: both limits are allowed values, and anything else, or a word that is
// no whole number, gives nothing.
std::optional<int> Number(std::string_view word, int low, int high) {
  int v = 0;
  if (!ParseWholeNumber(word, v) || v < low || v > high) return std::nullopt;
  return v;
}

// A secondary address as Prologix gives it (96-126) or AR488 also takes it (0-30).
std::optional<int> Secondary(std::string_view word) {
  // 5 becomes 101 and 101 stays 101; 31 to 95 name no secondary address and fail.
  const auto v = Number(word, 0, kLastSad);
  if (!v) return std::nullopt;
  if (*v <= kMaxPad) return kFirstSad + *v;
  if (*v >= kFirstSad) return *v;
  return std::nullopt;
}

// "PAD [SAD]" of ++addr and ++spoll: the secondary 0 (none) when not given.
std::optional<std::pair<int, int>> AddressOf(const std::vector<std::string_view>& args) {
  // Needs at least one word. A bad secondary fails the whole address: "16 40" is refused, not
  // taken as a plain 16.
  const auto pad = Number(args[0], 0, kMaxPad);
  const auto sad = args.size() > 1 ? Secondary(args[1]) : std::optional<int>(0);
  if (!pad || !sad) return std::nullopt;
  return std::pair{*pad, *sad};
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

void AnswerText(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

}  // namespace

using S = PrologixAdapter::Settings;
using A = PrologixAdapter;

// RunCommand lowercases what the host typed before comparing, so the names here must be lower
// case. The ranges are the only check a plain setting gets: Data indexes its four line endings
// with eos, so 0 to 3 there must match that array.
const PrologixAdapter::Command PrologixAdapter::kCommands[] = {
    {"addr", true, true, &A::Addr, nullptr, 0, 0, "++addr [PAD [SAD]]  the instrument's address (SAD 96-126, or 0-30)"},
    {"allspoll", true, false, &A::AllSpoll, nullptr, 0, 0, "++allspoll  serial poll every address (as ++spoll all)"},
    {"auto", true, false, nullptr, &S::autoRead, 0, 2, "++auto [0|1|2]  read after each data line (2: after a query)"},
    {"clr", true, false, &A::Clr, nullptr, 0, 0, "++clr  selected device clear of the addressed instrument"},
    {"dcl", true, false, &A::Dcl, nullptr, 0, 0, "++dcl  device clear of every instrument"},
    {"default", true, true, &A::Default, nullptr, 0, 0, "++default  the settings back to power-on"},
    {"eoi", true, true, nullptr, &S::eoi, 0, 1, "++eoi [0|1]  EOI with the last byte sent"},
    {"eor", true, true, nullptr, &S::eor, 0, 7, "++eor [0-7]  the end of a reply (kept; reads end at EOI)"},
    {"eos", true, true, nullptr, &S::eos, 0, 3, "++eos [0|1|2|3]  append CR LF, CR, LF or nothing to data"},
    {"eot_char", true, true, nullptr, &S::eotChar, 0, 255, "++eot_char [0-255]  the byte sent on EOI"},
    {"eot_enable", true, true, nullptr, &S::eotEnable, 0, 1, "++eot_enable [0|1]  send eot_char when EOI comes"},
    {"help", true, true, &A::Help, nullptr, 0, 0, "++help  this list"},
    {"idn", true, true, nullptr, &S::idn, 0, 2, "++idn [0|1|2]  answer *idn? with the adapter's name (2: and serial)"},
    {"ifc", true, false, &A::Ifc, nullptr, 0, 0, "++ifc  interface clear"},
    {"llo", true, false, &A::Llo, nullptr, 0, 0, "++llo [all]  local lockout"},
    {"loc", true, false, &A::Loc, nullptr, 0, 0, "++loc [all]  go to local"},
    {"lon", false, true, nullptr, &S::listenOnly, 0, 1, "++lon [0|1]  listen only (device mode)"},
    {"mode", true, true, nullptr, &S::mode, 0, 1, "++mode [0|1]  device or controller"},
    {"read", true, false, &A::ReadCommand, nullptr, 0, 0, "++read [eoi|CHAR]  read until EOI, or CHAR"},
    {"read_tmo_ms", true, false, nullptr, &S::readTimeoutMs, 1, 32000, "++read_tmo_ms [1-32000]  the read timeout"},
    {"rst", true, true, &A::Rst, nullptr, 0, 0, "++rst  restart the adapter"},
    {"savecfg", true, true, nullptr, &S::saveConfig, 0, 1, "++savecfg [0|1]  keep the settings over a power-off"},
    {"spoll", true, false, &A::Spoll, nullptr, 0, 0, "++spoll [PAD [SAD]|all]  serial poll"},
    {"srq", true, false, &A::Srq, nullptr, 0, 0, "++srq  the SRQ line"},
    {"status", false, true, nullptr, &S::status, 0, 255, "++status [0-255]  the status byte to be polled (device mode)"},
    {"trg", true, false, &A::Trg, nullptr, 0, 0, "++trg [PAD [SAD] ...]  group execute trigger"},
    {"ver", true, true, &A::Ver, nullptr, 0, 0, "++ver  the adapter's version"},
};

void PrologixAdapter::Receive(std::string_view bytes, std::string& out) {
  lines_.clear();
  parser_.Feed(bytes, lines_);
  // Lines take effect in order, so a ++addr or ++eos already applies to a data line that came in
  // the same bytes.
  for (const gpib::prologix::Line& line : lines_) {
    if (line.command)
      RunCommand(line.text, out);
    else if (!line.ends)
      DataPiece(line.text);
    else
      Data(line.text, out);
    if (resetting_) {
      // The restarting adapter loses whatever came after the command.
      parser_ = gpib::prologix::LineParser();
      return;
    }
  }
}

std::chrono::milliseconds PrologixAdapter::TakeResetPause() {
  // To be asked after each Receive: while the flag stays set, the next Receive handles one line
  // and drops the rest.
  if (!resetting_) return std::chrono::milliseconds(0);
  resetting_ = false;
  return kResetPause;
}

bool PrologixAdapter::AnalyzerAt(int pad, int sad) const {
  // A secondary address misses the analyzer even at the right primary. When listening() is false
  // it counts as absent too, and reads and polls then run into their timeout.
  return pad == sim::SimulatedAnalyzer::kAddress && sad == 0 && analyzer_.listening();
}

void PrologixAdapter::Deliver(std::string_view bytes, bool end) { analyzer_.Receive(bytes, end); }

void PrologixAdapter::RunCommand(std::string_view text, std::string& out) {
  Words args = WordsOf(text);
  // A command without any word gets an empty name, which matches no entry and so ends in the
  // unrecognized answer.
  const std::string name = args.empty() ? std::string() : ToLower(args.front());
  if (!args.empty()) args.erase(args.begin());
  for (const Command& c : kCommands) {
    if (c.name != name) continue;
    // A command of the other mode leaves the loop and is answered just like an unknown name.
    if (!(s_.mode == 1 ? c.controller : c.device)) break;
    bool good = true;
    if (c.run != nullptr) {
      good = (this->*c.run)(args, out);
    } else if (args.empty()) {
      Answer(out, s_.*c.setting);
    } else if (const auto v = Number(args.front(), c.low, c.high)) {
      // Stored without an answer. ++eos 4 is out of range, so it is refused and the old value
      // stays.
      s_.*c.setting = *v;
    } else {
      good = false;
    }
    if (!good) AnswerText(out, kUnrecognized);
    return;
  }
  AnswerText(out, kUnrecognized);
}

void PrologixAdapter::DataPiece(std::string_view text) {
  // EOI and the EOS bytes come with the line's last byte only.
  if (s_.mode == 1 && AnalyzerAddressed()) Deliver(text, false);
}

void PrologixAdapter::Data(std::string_view text, std::string& out) {
  if (s_.mode != 1) return;  // no controller on this bus to hand it to
  // The adapter answers by itself, whatever address is set; the return keeps this text from the
  // analyzer and skips the automatic read.
  if (s_.idn != 0 && EqualsNoCase(text, "*idn?")) {
    out += kName;
    if (s_.idn == 2) {
      out += '-';
      out += kSerial;
    }
    out += "\r\n";
    return;
  }
  if (AnalyzerAddressed()) {
    static constexpr std::string_view kEos[] = {"\r\n", "\r", "\n", ""};
    std::string bytes(text);
    // With the power-on settings "FREQ?" goes out with CR LF added and EOI on the LF. With eos 3
    // nothing is added, and EOI falls on the last byte of the text.
    bytes += kEos[s_.eos];
    Deliver(bytes, s_.eoi != 0);
  }
  // Looks at the host's text and not at the bytes with the ending added, where CR LF would hide
  // the question mark. This runs even when the analyzer is not addressed, and the read then costs
  // a timeout.
  if (s_.autoRead == 1 || (s_.autoRead == 2 && !text.empty() && text.back() == '?')) Read(kReadUntilEoi, out);
}

void PrologixAdapter::Read(int stop, std::string& out) {
  const std::chrono::milliseconds gap(s_.readTimeoutMs);
  // The adapter gives up after its gap limit and sends nothing; a reply that comes in time (a sweep ending) is read.
  if (!AnalyzerAddressed()) {
    analyzer_.clock().Advance(gap);
    return;
  }
  // Any other result leaves out as it was, so the host gets no partial reply and no eot_char.
  if (analyzer_.AwaitReply(gap) != sim::SimulatedAnalyzer::WaitResult::kReady) return;
  std::size_t limit = analyzer_.PendingReply().size();
  if (stop != kReadUntilEoi) {
    // The stop character belongs to what is read: with "12,34" pending and stop 44, the comma is
    // at 2, so limit is 3 and "12," is taken. When the character is not in the reply, limit stays
    // at the whole of it.
    const std::size_t at = analyzer_.PendingReply().find(static_cast<char>(stop));
    if (at != std::string_view::npos) limit = at + 1;
  }
  const std::size_t start = out.size();
  // Grown so that the reply lands directly behind earlier answers, then cut back to the n bytes
  // that were really taken.
  out.resize(start + limit);
  bool end = false;
  const std::size_t n = analyzer_.TakeReply(out.data() + start, limit, end);
  out.resize(start + n);
  // Sent only when TakeReply reported the end, and after the data, so it marks the end of the
  // reply for the host.
  if (end && s_.eotEnable != 0) out += static_cast<char>(s_.eotChar);
}

void PrologixAdapter::SerialPoll(int pad, int sad, std::string& out) {
  if (!AnalyzerAt(pad, sad)) {
    // Nobody answers the poll: the adapter gives up as on a read.
    analyzer_.clock().Advance(std::chrono::milliseconds(s_.readTimeoutMs));
    return;
  }
  Answer(out, analyzer_.StatusByte());
}

bool PrologixAdapter::Addr(const Words& args, std::string& out) {
  if (args.empty()) {
    // Answers in the form the command takes: "16 97" with a secondary address, "16" alone without.
    AppendNumber(out, s_.pad);
    if (s_.sad != 0) {
      out += ' ';
      AppendNumber(out, s_.sad);
    }
    out += "\r\n";
    return true;
  }
  const auto address = AddressOf(args);
  if (!address) return false;
  // Both parts are replaced together: ++addr 16 after ++addr 16 97 also clears the secondary,
  // because AddressOf fills in 0.
  std::tie(s_.pad, s_.sad) = *address;
  return true;
}

bool PrologixAdapter::ReadCommand(const Words& args, std::string& out) {
  if (args.empty() || EqualsNoCase(args[0], "eoi")) {
    Read(kReadUntilEoi, out);
    return true;
  }
  // The character is given as a decimal byte value: ++read 10 stops at a line feed.
  const auto stop = Number(args[0], 0, 255);
  if (!stop) return false;
  Read(*stop, out);
  return true;
}

bool PrologixAdapter::Spoll(const Words& args, std::string& out) {
  if (!args.empty() && EqualsNoCase(args[0], "all")) return AllSpoll({}, out);
  // The addressed device, or the one named, without changing ++addr.
  std::pair<int, int> device{s_.pad, s_.sad};
  if (!args.empty()) {
    const auto named = AddressOf(args);
    if (!named) return false;
    device = *named;
  }
  SerialPoll(device.first, device.second, out);
  return true;
}

// Every address but the adapter's own, as AR488 polls them: "SRQ:PAD,STB"
// for the first device requesting service, then an empty line.
bool PrologixAdapter::AllSpoll(const Words& args, std::string& out) {
  if (!args.empty()) return false;
  for (int pad = 1; pad <= kMaxPad; ++pad) {
    if (!AnalyzerAt(pad, 0)) {
      // Every silent address costs a full timeout. At the default 500 ms, the 15 addresses before
      // the analyzer's 16 take 7.5 s of its clock.
      analyzer_.clock().Advance(std::chrono::milliseconds(s_.readTimeoutMs));
      continue;
    }
    const int stb = analyzer_.StatusByte();
    // A device that answers but wants no service does not end the search.
    if ((stb & kRequestService) == 0) continue;
    out += "SRQ:";
    AppendNumber(out, pad);
    out += ',';
    Answer(out, stb);
    break;
  }
  // Written whether or not a device was found, so the host can tell that the poll is over.
  out += "\r\n";
  return true;
}

bool PrologixAdapter::Srq(const Words& args, std::string& out) {
  if (!args.empty()) return false;
  // Ignores the set address: SRQ is a line shared by the whole bus, not the answer of one device.
  Answer(out, (analyzer_.StatusByte() & kRequestService) != 0 ? 1 : 0);
  return true;
}

bool PrologixAdapter::Clr(const Words& args, std::string&) {
  if (!args.empty()) return false;
  // With nobody at the address the clear is simply lost; the command still counts as good and gets
  // no answer.
  if (AnalyzerAddressed()) analyzer_.DeviceClear();
  return true;
}

bool PrologixAdapter::Dcl(const Words& args, std::string&) {
  if (!args.empty()) return false;
  // A universal command, so the address is not looked at, unlike in Clr.
  if (analyzer_.listening()) analyzer_.DeviceClear();
  return true;
}

// The analyzer has no trigger mode: GET reaches it and changes nothing. The
// addresses are still checked as the adapter checks them.
bool PrologixAdapter::Trg(const Words& args, std::string&) {
  std::size_t devices = args.empty() ? 1 : 0;
  // True only directly after a primary address. "16 97 5" therefore counts two devices, while "97"
  // alone and "16 97 98" are refused; 31 to 95 fit neither branch and are refused too.
  bool secondaryAllowed = false;
  for (const std::string_view word : args) {
    const auto v = Number(word, 0, kLastSad);
    if (v && *v <= kMaxPad) {
      ++devices;
      secondaryAllowed = true;
    } else if (v && *v >= kFirstSad && secondaryAllowed) {
      secondaryAllowed = false;
    } else {
      return false;
    }
  }
  return devices <= kMaxTriggered;
}

bool PrologixAdapter::Llo(const Words& args, std::string&) {
  // The "all" form addresses nobody, so unlike the plain form it does not put the analyzer in
  // remote.
  if (!args.empty()) return EqualsNoCase(args[0], "all") && args.size() == 1;
  // Addressed to listen with REN asserted, then locked: the model has no
  // front panel to lock, but it is in remote.
  if (AnalyzerAddressed()) analyzer_.GoToRemote();
  return true;
}

bool PrologixAdapter::Loc(const Words& args, std::string&) {
  if (!args.empty()) {
    // REN unasserted: every device goes local.
    if (!EqualsNoCase(args[0], "all") || args.size() != 1) return false;
    analyzer_.GoToLocal();
    return true;
  }
  if (AnalyzerAddressed()) analyzer_.GoToLocal();
  return true;
}

// The adapter keeps no listeners or talker that an interface clear would have to undo, so only the
// arguments are checked.
bool PrologixAdapter::Ifc(const Words& args, std::string&) { return args.empty(); }

bool PrologixAdapter::Default(const Words& args, std::string&) {
  if (!args.empty()) return false;
  // This includes mode and address: the adapter is a controller again with address 0, and the host
  // has to send ++addr before it reaches the analyzer.
  s_ = Settings();
  return true;
}

bool PrologixAdapter::Rst(const Words& args, std::string&) {
  if (!args.empty()) return false;
  s_ = Settings();
  // Only marks the restart. Receive, which is still going through its lines, sees the flag when
  // this returns and does the dropping.
  resetting_ = true;
  return true;
}

bool PrologixAdapter::Ver(const Words& args, std::string& out) {
  if (!args.empty() && !(args.size() == 1 && EqualsNoCase(args[0], "real"))) return false;
  AnswerText(out, kVersion);
  return true;
}

bool PrologixAdapter::Help(const Words& args, std::string& out) {
  if (!args.empty()) return false;
  // Lists the commands of both modes, whichever is set.
  for (const Command& c : kCommands) AnswerText(out, c.help);
  return true;
}

}  // namespace quorlin::adapter
