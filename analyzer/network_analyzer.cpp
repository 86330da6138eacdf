// Construction, the command channel and the connection.

#include "analyzer/network_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/number_text.h"
#include "gpib/status.h"
#include "gpib/trace_bus.h"

namespace quorlin {

CNetworkAnalyzer::CNetworkAnalyzer(gpib::Bus& bus, MessageSink sink) : bus_(bus), sink_(std::move(sink)) {}

CNetworkAnalyzer::~CNetworkAnalyzer() { GoToLocal(); }

namespace {

// "reply held no number: 'abc'": the reply without its line end, quoted.
std::string ReplyFault(std::string_view what, std::string_view reply) {
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
  if (reply.empty()) return "the reply was empty";
  return std::string(what) + ": " + gpib::QuotedBytes(reply.data(), reply.size(), gpib::TraceBus::kShownBytes, '\'');
}

}  // namespace

void CNetworkAnalyzer::Fail(const char* text) const { Fail(text, std::string()); }

void CNetworkAnalyzer::Fail(const char* text, const std::string& cause) const {
  lastFailureCause_ = cause;
  if (sink_) sink_(MessageKind::kFailure, text, cause);
}

void CNetworkAnalyzer::Report(const std::string& text) const {
  if (sink_) sink_(MessageKind::kReport, text);
}

void CNetworkAnalyzer::NoteBusCall(gpib::BusCall call) {
  lastStatus_ = bus_.status();
  busCause_.clear();
  if (lastStatus_.ibsta & gpib::ERR)
    busCause_ = gpib::DescribeFailure(bus_, call, gpibAddress, openedTimeoutCode_);
}

void CNetworkAnalyzer::NoteSkippedCall(std::string cause) {
  // A call that could not be made counts as a failed one, so every operation
  // after a failed open still fails its own status test.
  lastStatus_ = {gpib::ERR, gpib::ENEB, 0};
  busCause_ = std::move(cause);
}

void CNetworkAnalyzer::NoteFault(std::string cause) {
  localFault_ = true;
  faultCause_ = std::move(cause);
}

std::string CNetworkAnalyzer::Cause() const {
  if (lastStatus_.ibsta & gpib::ERR) return busCause_;
  return localFault_ ? faultCause_ : std::string();
}

int CNetworkAnalyzer::Initialize(int address) {
  BeginOperation();
  gpibAddress = address;
  if (connected_) {
    bus_.ibonl(deviceHandle, 0);
    connected_ = false;
  }
  openedTimeoutCode_ = timeoutCode;
  deviceHandle = bus_.ibdev(0, address, 0, timeoutCode, 0, 0);
  NoteBusCall(gpib::BusCall::kOpen);
  connected_ = deviceHandle >= 0 && (lastStatus_.ibsta & gpib::ERR) == 0;
  if (!connected_) {
    // Keep the bus's own reason (EARG, EDVR with errno) when it gave one.
    if ((lastStatus_.ibsta & gpib::ERR) == 0) NoteSkippedCall("the bus gave no descriptor for address " +
                                                              std::to_string(address));
  } else {
    // Reads end only on EOI or the byte count; writes rely on the command's own ';'.
    for (const int option : {gpib::IbcEOSwrt, gpib::IbcEOSrd, gpib::IbcEOSchar, gpib::IbcEOT, gpib::IbcEOScmp}) {
      bus_.ibconfig(deviceHandle, option, 0);
      NoteBusCall(gpib::BusCall::kConfigure);
    }
  }
  if (CheckError()) {
    Fail("GPIBERROR_initialize (getting device handle)", Cause());
    return 1;
  }
  if (debugEcho) {
    WriteCommand("DEBU ON;");
    if (CheckError()) {
      Fail("GPIBERROR_debu_on", Cause());
      return 1;
    }
  }
  return 0;
}

void CNetworkAnalyzer::WriteCommand(const char* text) {
  if (!connected_) {
    NoteSkippedCall("address " + std::to_string(gpibAddress) + " is not open: opening it failed");
    return;
  }
  bus_.ibwrt(deviceHandle, text, static_cast<long>(std::strlen(text)));
  NoteBusCall(gpib::BusCall::kWrite);
}

int CNetworkAnalyzer::CheckError() { return ((lastStatus_.ibsta & gpib::ERR) != 0 || localFault_) ? 1 : 0; }

int CNetworkAnalyzer::Query(const char* command, char* reply, int maxBytes) {
  WriteCommand(command);
  lastReplyBytes_ = 0;
  lastReplyEnded_ = false;
  if (!connected_) return CheckError();
  const gpib::BusStatus written = lastStatus_;
  std::string writeCause = busCause_;
  bus_.ibrd(deviceHandle, reply, maxBytes);
  NoteBusCall(gpib::BusCall::kRead);
  // The count is the bus's word; never trust it beyond the buffer. After a
  // failure other than a timeout it counts no bytes of this read.
  const bool moved = (lastStatus_.ibsta & gpib::ERR) == 0 || (lastStatus_.ibsta & gpib::TIMO) != 0;
  lastReplyBytes_ =
      moved ? static_cast<std::size_t>(std::clamp<long>(lastStatus_.ibcntl, 0, std::max(maxBytes, 0))) : 0;
  lastReplyEnded_ = (lastStatus_.ibsta & gpib::END) != 0;
  if ((lastStatus_.ibsta & (gpib::ERR | gpib::END)) == 0) DiscardRestOfReply();
  // A command that never arrived is why no answer came, and whatever was
  // read cannot be its answer.
  if (written.ibsta & gpib::ERR) {
    lastStatus_ = written;
    busCause_ = std::move(writeCause);
  }
  return CheckError();
}

void CNetworkAnalyzer::DiscardRestOfReply() {
  // Left waiting, the rest would be read as the answer to the next query.
  // An endless sender is given up on after a bound; whatever it sends after
  // that fails the next reply's own checks.
  const gpib::BusStatus cut = lastStatus_;
  char scratch[4096];
  for (std::size_t drained = 0; drained < kDiscardLimitBytes; drained += sizeof scratch) {
    const int ibsta = bus_.ibrd(deviceHandle, scratch, static_cast<long>(sizeof scratch));
    if ((ibsta & (gpib::ERR | gpib::END)) != 0) break;
  }
  lastStatus_ = cut;
}

double CNetworkAnalyzer::QueryNumber(const char* command) {
  char reply[100];
  Query(command, reply, static_cast<int>(sizeof reply));
  // The line feed as the reply's last byte, with END on it: a reply cut off
  // may hold only the first digits ("+2.01" of 201), one with more behind
  // the number is not the number asked for.
  const std::string_view text(reply, lastReplyBytes_);
  const std::optional<double> value = lastReplyEnded_ ? ParseNumberReply(text) : std::nullopt;
  if (!value || !std::isfinite(*value)) {
    // No usable number: the asking operation fails instead of storing a made-up 0.
    if (lastStatus_.ibsta & gpib::ERR)
      NoteFault(busCause_);
    else if (!lastReplyEnded_)
      NoteFault(ReplyFault("reply went on without END", text));
    else if (text.empty() || text.back() != '\n')
      NoteFault(ReplyFault("reply broke off before its line feed", text));
    else if (!value)
      NoteFault(ReplyFault(ParseFloatPrefix(text) ? "reply held more than a number" : "reply held no number", text));
    else
      NoteFault(ReplyFault("reply held no finite number", text));
    return 0;
  }
  return *value;
}

int CNetworkAnalyzer::QueryBytes(const char* command, std::string& reply, std::size_t maxBytes) {
  BeginOperation();
  reply.clear();
  WriteCommand(command);
  if (CheckError() || !connected_) return 1;
  char chunk[4096];
  while (reply.size() < maxBytes) {
    const std::size_t want = std::min(sizeof chunk, maxBytes - reply.size());
    bus_.ibrd(deviceHandle, chunk, static_cast<long>(want));
    NoteBusCall(gpib::BusCall::kRead);
    const auto got = static_cast<std::size_t>(std::clamp<long>(lastStatus_.ibcntl, 0, static_cast<long>(want)));
    if (CheckError()) return 1;
    reply.append(chunk, got);
    if (lastStatus_.ibsta & gpib::END) return 0;
  }
  // Cut off: the rest would be taken for the answer to whatever comes next.
  NoteFault("reply went on past " + std::to_string(maxBytes) + " bytes without END");
  return 1;
}

std::string CNetworkAnalyzer::LastStatusText() const {
  std::string text = gpib::StatusBitNames(lastStatus_.ibsta);
  if (lastStatus_.ibsta & gpib::ERR) text += ", " + gpib::ErrorCodeName(lastStatus_.iberr);
  return text;
}

void CNetworkAnalyzer::WriteSetting(const char* mnemonic, double value, const char* suffix) {
  std::string text = mnemonic;
  text += ' ';
  AppendExponent(text, value);
  text += ' ';
  text += suffix;
  text += ';';
  WriteCommand(text.c_str());
}

void CNetworkAnalyzer::GoToLocal() {
  // Without an open device there is nothing to hand back; descriptor 0 can
  // be the controller board itself.
  if (!connected_) return;
  bus_.ibloc(deviceHandle);
  NoteBusCall(gpib::BusCall::kLocal);
}

}  // namespace quorlin
