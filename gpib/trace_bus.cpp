/*
 * Passes each call to the wrapped bus first and then has Finish turn the status it left into one
 * line of text. Finish also copies that status and its cause into this object, so callers that ask
 * the tracer see what the inner bus reported. The line goes out after the copy, when the call is
 * already over.
 */
#include "gpib/trace_bus.h"

#include <charconv>

#include "base/shown_text.h"
#include "gpib/failure_cause.h"

namespace quorlin::gpib {

namespace {

std::string Number(long value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Pads with zeros to at least the given digits and does not cut longer values: 5 with 4 digits
// gives 0x0005.
std::string Hex(unsigned value, int digits) {
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value, 16);
  std::string hex(text, result.ptr);
  for (char& c : hex)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  if (static_cast<int>(hex.size()) < digits) hex.insert(0, static_cast<std::size_t>(digits) - hex.size(), '0');
  return "0x" + hex;
}

std::string OptionName(int option) {
  switch (option) {
    case IbcPAD: return "IbcPAD";
    case IbcSAD: return "IbcSAD";
    case IbcTMO: return "IbcTMO";
    case IbcEOT: return "IbcEOT";
    case IbcEOSrd: return "IbcEOSrd";
    case IbcEOSwrt: return "IbcEOSwrt";
    case IbcEOScmp: return "IbcEOScmp";
    case IbcEOSchar: return "IbcEOSchar";
    default: return Number(option);
  }
}

}  // namespace

// max counts bytes before escaping, so the text can be longer than that. With max 40, 41 bytes
// show 40 and then "..." outside the quotes, where it cannot be taken for data.
std::string QuotedBytes(const void* data, std::size_t count, std::size_t max, char quote) {
  const std::size_t shown = count < max ? count : max;
  std::string text(1, quote);
  text += EscapeAsC(std::string_view(static_cast<const char*>(data), shown), quote);
  text += quote;
  if (shown < count) text += "...";
  return text;
}

TraceBus::TraceBus(Bus& inner, LineSink sink) : inner_(inner), sink_(std::move(sink)) {}

int TraceBus::Finish(std::string call, std::string_view result_prefix, std::string_view suffix) {
  const BusStatus s = inner_.status();
  SetStatus(s.ibsta, s.iberr, s.ibcntl, inner_.cause());
  std::string line = std::move(call);
  line += " -> ";
  line += result_prefix;
  // The mask keeps the 16 status bits; a negative ibsta would otherwise print as eight digits.
  line += "ibsta=" + Hex(static_cast<unsigned>(s.ibsta) & 0xFFFFu, 4) + " <" + StatusBitNames(s.ibsta) + ">";
  // iberr has a meaning only while ERR is set, so a dash stands in for a leftover value.
  line += " iberr=" + ((s.ibsta & ERR) ? ErrorCodeName(s.iberr) : std::string("-"));
  line += " ibcntl=" + Number(s.ibcntl);
  line += suffix;
  if (sink_) sink_(line);
  return s.ibsta;
}

int TraceBus::ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) {
  // Returns a descriptor, not a status word, so it is kept here and the status that Finish returns
  // is dropped.
  const int ud = inner_.ibdev(board, pad, sad, tmo, send_eoi, eosmode);
  Finish("ibdev(board=" + Number(board) + ", pad=" + Number(pad) + ", sad=" + Hex(static_cast<unsigned>(sad), 2) +
             ", tmo=" + Number(tmo) + ", eot=" + Number(send_eoi) +
             ", eos=" + Hex(static_cast<unsigned>(eosmode), 4) + ")",
         "ud=" + Number(ud) + " ");
  return ud;
}

int TraceBus::ibconfig(int ud, int option, int value) {
  inner_.ibconfig(ud, option, value);
  return Finish("ibconfig(ud=" + Number(ud) + ", " + OptionName(option) + ", " + Number(value) + ")");
}

int TraceBus::SetTimeout(int ud, std::chrono::microseconds limit) {
  inner_.SetTimeout(ud, limit);
  return Finish("SetTimeout(ud=" + Number(ud) + ", " + TimeoutText(limit) + ")", {},
                " waits " + TimeoutText(inner_.TimeoutKept(limit)));
}

int TraceBus::ibwrt(int ud, const void* data, long count) {
  inner_.ibwrt(ud, data, count);
  // The count is printed as the caller gave it, even when null data or a count of 0 or less shows
  // as empty quotes.
  const std::string shown = data && count > 0 ? QuotedBytes(data, static_cast<std::size_t>(count)) : "\"\"";
  return Finish("ibwrt(ud=" + Number(ud) + ", " + shown + ", " + Number(count) + ")");
}

int TraceBus::ibrd(int ud, void* buffer, long count) {
  inner_.ibrd(ud, buffer, count);
  // Only bytes the call could have written are shown, whatever count it
  // claims. After a failure other than a timeout the count may be an errno
  // or left over from an earlier call, so nothing is shown.
  const BusStatus& s = inner_.status();
  long got = s.ibcntl;
  if (got > count) got = count;
  if (got < 0 || !buffer) got = 0;
  const bool moved = (s.ibsta & ERR) == 0 || (s.ibsta & TIMO) != 0;
  // A read that moved no bytes shows empty quotes; a failure whose count cannot be trusted shows
  // nothing at all.
  const std::string shown = moved ? " " + QuotedBytes(buffer, static_cast<std::size_t>(got)) : std::string();
  return Finish("ibrd(ud=" + Number(ud) + ", " + Number(count) + ")", {}, shown);
}

int TraceBus::ibloc(int ud) {
  inner_.ibloc(ud);
  return Finish("ibloc(ud=" + Number(ud) + ")");
}

int TraceBus::ibonl(int ud, int online) {
  inner_.ibonl(ud, online);
  return Finish("ibonl(ud=" + Number(ud) + ", " + Number(online) + ")");
}

}  // namespace quorlin::gpib
