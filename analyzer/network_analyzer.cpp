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

Failure CNetworkAnalyzer::Tell(Failure failure) const {
  if (sink_) sink_(MessageKind::kFailure, failure.text, failure.cause);
  return failure;
}

void CNetworkAnalyzer::Report(const std::string& text) const {
  if (sink_) sink_(MessageKind::kReport, text);
}

Result<void> CNetworkAnalyzer::NoteBusCall(gpib::BusCall call) {
  lastStatus_ = bus_.status();
  if ((lastStatus_.ibsta & gpib::ERR) == 0) return Note(Ok());
  std::string cause = gpib::DescribeFailure(bus_, call, gpibAddress, timeoutInForce_);
  // A reply that waited for sweeps says for which.
  if ((lastStatus_.ibsta & gpib::TIMO) != 0 && !awaitedSweeps_.empty()) cause += " (" + awaitedSweeps_ + " expected)";
  return Note<void>(Failure{"", std::move(cause)});
}

SweepWait CNetworkAnalyzer::BeginSweepWait(SparamIndex index, const TraceSweeps& sweeps) {
  SweepWait wait;
  wait.sparam = index;
  wait.sweeps = sweeps.count();
  wait.averaging = sweeps.averaging;
  wait.sweepTimeS = std::isfinite(sweepTime) && sweepTime > 0 ? sweepTime : 0.0;
  wait.expected = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::duration<double>(wait.sweepTimeS * wait.sweeps));
  const std::optional<std::chrono::microseconds> normal = gpib::TimeoutDuration(openedTimeoutCode_);
  wait.allowed = normal;
  if (const auto raised = TimeoutForSweeps(normal, wait.expected); raised && connected_) {
    // The transport's own step: a library's code, a backend's exact deadline.
    const std::chrono::microseconds kept = bus_.TimeoutKept(*raised);
    if ((bus_.SetTimeout(deviceHandle, kept) & gpib::ERR) == 0) wait.allowed = timeoutInForce_ = kept;
  }
  // A sweep time never read tells nothing of what was waited for.
  if (wait.sweepTimeS > 0) awaitedSweeps_ = SweepsText(wait.sweeps, wait.sweepTimeS);
  return wait;
}

void CNetworkAnalyzer::EndSweepWait() {
  awaitedSweeps_.clear();
  if (timeoutInForce_ == gpib::TimeoutDuration(openedTimeoutCode_)) return;
  timeoutInForce_ = gpib::TimeoutDuration(openedTimeoutCode_);
  // Its status is not the call's that waited: that one stays the outcome.
  bus_.ibconfig(deviceHandle, gpib::IbcTMO, openedTimeoutCode_);
}

Result<void> CNetworkAnalyzer::NoteSkippedCall(std::string cause) {
  lastStatus_ = {gpib::ERR, gpib::ENEB, 0};
  return Note<void>(Failure{"", std::move(cause)});
}

std::string CNetworkAnalyzer::Cause() const { return lastOutcome_ ? std::string() : lastOutcome_.failure().cause; }

int CNetworkAnalyzer::CheckError() { return lastOutcome_ ? 0 : 1; }

Result<void> CNetworkAnalyzer::Open(int address) {
  gpibAddress = address;
  if (connected_) {
    bus_.ibonl(deviceHandle, 0);
    connected_ = false;
  }
  openedTimeoutCode_ = timeoutCode;
  timeoutInForce_ = gpib::TimeoutDuration(timeoutCode);
  deviceHandle = bus_.ibdev(0, address, 0, timeoutCode, 0, 0);
  Result<void> last = NoteBusCall(gpib::BusCall::kOpen);
  connected_ = deviceHandle >= 0 && last.ok();
  if (!connected_) {
    // Keep the bus's own reason (EARG, EDVR with errno) when it gave one.
    if (last) last = NoteSkippedCall("the bus gave no descriptor for address " + std::to_string(address));
  } else {
    // Reads end only on EOI or the byte count; writes rely on the command's own ';'.
    for (const int option : {gpib::IbcEOSwrt, gpib::IbcEOSrd, gpib::IbcEOSchar, gpib::IbcEOT, gpib::IbcEOScmp}) {
      bus_.ibconfig(deviceHandle, option, 0);
      last = NoteBusCall(gpib::BusCall::kConfigure);
    }
  }
  // The test covers the last call, as a status word would.
  if (!last) return Told<void>(last.failure(), "GPIBERROR_initialize (getting device handle)");
  if (debugEcho) {
    if (const Result<void> echo = Send("DEBU ON;"); !echo)
      return Told<void>(echo.failure(), "GPIBERROR_debu_on");
  }
  return Note(Ok());
}

int CNetworkAnalyzer::Initialize(int address) { return Open(address) ? 0 : 1; }

Result<void> CNetworkAnalyzer::Send(const char* text) {
  if (!connected_) return NoteSkippedCall("address " + std::to_string(gpibAddress) + " is not open: opening it failed");
  bus_.ibwrt(deviceHandle, text, static_cast<long>(std::strlen(text)));
  return NoteBusCall(gpib::BusCall::kWrite);
}

void CNetworkAnalyzer::WriteCommand(const char* text) { (void)Send(text); }

CNetworkAnalyzer::Received CNetworkAnalyzer::Receive(const char* command, char* reply, int maxBytes) {
  Received got;
  const Result<void> written = Send(command);
  if (!connected_) {
    got.status = written;
    return got;
  }
  bus_.ibrd(deviceHandle, reply, maxBytes);
  const Result<void> read = NoteBusCall(gpib::BusCall::kRead);
  // The count is the bus's word; never trust it beyond the buffer. After a
  // failure other than a timeout it counts no bytes of this read.
  const bool moved = read.ok() || (lastStatus_.ibsta & gpib::TIMO) != 0;
  got.bytes = moved ? static_cast<std::size_t>(std::clamp<long>(lastStatus_.ibcntl, 0, std::max(maxBytes, 0))) : 0;
  got.ended = (lastStatus_.ibsta & gpib::END) != 0;
  if ((lastStatus_.ibsta & (gpib::ERR | gpib::END)) == 0) DiscardRestOfReply();
  // A command that never arrived is why no answer came, and whatever was
  // read cannot be its answer.
  got.status = written ? read : written;
  (void)Note(got.status);
  return got;
}

int CNetworkAnalyzer::Query(const char* command, char* reply, int maxBytes) {
  return Receive(command, reply, maxBytes).status ? 0 : 1;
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

Result<double> CNetworkAnalyzer::ReadNumber(const char* query) {
  char reply[100];
  const Received got = Receive(query, reply, static_cast<int>(sizeof reply));
  // The line feed as the reply's last byte, with END on it: a reply cut off
  // may hold only the first digits ("+2.01" of 201), one with more behind
  // the number is not the number asked for.
  const std::string_view text(reply, got.bytes);
  const std::optional<double> value = got.ended ? ParseNumberReply(text) : std::nullopt;
  if (value && std::isfinite(*value)) return Note<double>(*value);
  // No usable number: the asking operation fails instead of storing a made-up 0.
  std::string cause;
  if (!got.status)
    cause = got.status.failure().cause;
  else if (!got.ended)
    cause = ReplyFault("reply went on without END", text);
  else if (text.empty() || text.back() != '\n')
    cause = ReplyFault("reply broke off before its line feed", text);
  else if (!value)
    cause = ReplyFault(ParseFloatPrefix(text) ? "reply held more than a number" : "reply held no number", text);
  else
    cause = ReplyFault("reply held no finite number", text);
  return Note<double>(Failure{std::string("no number in the reply to ") + query, std::move(cause)});
}

double CNetworkAnalyzer::QueryNumber(const char* command) { return ReadNumber(command).value_or(0.0); }

Result<std::string> CNetworkAnalyzer::QueryBytes(const char* command, std::size_t maxBytes) {
  std::string reply;
  if (const Result<void> written = Send(command); !written || !connected_)
    return Note<std::string>(Failure{LastStatusText(), written ? std::string() : written.failure().cause});
  char chunk[4096];
  while (reply.size() < maxBytes) {
    const std::size_t want = std::min(sizeof chunk, maxBytes - reply.size());
    bus_.ibrd(deviceHandle, chunk, static_cast<long>(want));
    const Result<void> read = NoteBusCall(gpib::BusCall::kRead);
    const auto got = static_cast<std::size_t>(std::clamp<long>(lastStatus_.ibcntl, 0, static_cast<long>(want)));
    if (!read) return Note<std::string>(Failure{LastStatusText(), read.failure().cause});
    reply.append(chunk, got);
    if (lastStatus_.ibsta & gpib::END) return Note<std::string>(std::move(reply));
  }
  // Cut off: the rest would be taken for the answer to whatever comes next.
  return Note<std::string>(Failure{"the reply runs past " + std::to_string(maxBytes) + " bytes",
                                   "reply went on past " + std::to_string(maxBytes) + " bytes without END"});
}

std::string CNetworkAnalyzer::LastStatusText() const {
  std::string text = gpib::StatusBitNames(lastStatus_.ibsta);
  if (lastStatus_.ibsta & gpib::ERR) text += ", " + gpib::ErrorCodeName(lastStatus_.iberr);
  return text;
}

Result<void> CNetworkAnalyzer::SendSetting(const char* mnemonic, double value, const char* suffix) {
  std::string text = mnemonic;
  text += ' ';
  AppendExponent(text, value);
  text += ' ';
  text += suffix;
  text += ';';
  return Send(text.c_str());
}

void CNetworkAnalyzer::WriteSetting(const char* mnemonic, double value, const char* suffix) {
  (void)SendSetting(mnemonic, value, suffix);
}

void CNetworkAnalyzer::GoToLocal() {
  // Without an open device there is nothing to hand back; descriptor 0 can
  // be the controller board itself.
  if (!connected_) return;
  bus_.ibloc(deviceHandle);
  (void)NoteBusCall(gpib::BusCall::kLocal);
}

}  // namespace quorlin
