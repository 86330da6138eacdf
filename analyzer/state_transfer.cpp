// The instrument state (learn string) and the calibration: read, sent back,
// and what the analyzer says it refused.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analyzer/network_analyzer.h"
#include "analyzer/state_replies.h"
#include "analyzer/trace_decoding.h"
#include "gpib/trace_bus.h"

namespace quorlin {

namespace {

// "OUTPCALC07;": two digits, as the family's programs send them.
std::string ArrayCommand(const char* mnemonic, int array) {
  std::string text = mnemonic;
  if (array < 10) text += '0';
  return text + std::to_string(array) + ';';
}

std::string TwoDigits(int array) { return (array < 10 ? "0" : "") + std::to_string(array); }

// Far more than any identification; the backup keeps at most 256 bytes of it.
constexpr std::size_t kLongestIdentification = 1024;

}  // namespace

// Sends one message with END on its last byte, by switching the device's end-of-write setting on
// for this write and off again. If the switch-on fails, nothing is written.
Result<void> CNetworkAnalyzer::SendEnded(std::string_view bytes) {
  if (!connected_) return NoteSkippedCall("address " + std::to_string(gpibAddress) + " is not open: opening it failed");
  bus_.ibconfig(deviceHandle, gpib::IbcEOT, 1);
  if (const Result<void> set = NoteBusCall(gpib::BusCall::kConfigure); !set) return set;
  bus_.ibwrt(deviceHandle, bytes.data(), static_cast<long>(bytes.size()));
  const Result<void> written = NoteBusCall(gpib::BusCall::kWrite);
  // Saved because the ibconfig below goes through NoteBusCall too, and lastStatus_ would then
  // describe that call.
  const gpib::BusStatus status = lastStatus_;
  // Put back even after a failed write: the next command must not end a message.
  bus_.ibconfig(deviceHandle, gpib::IbcEOT, 0);
  const Result<void> reset = NoteBusCall(gpib::BusCall::kConfigure);
  // A failed write counts for more than the reset: its status goes back into lastStatus_ and its
  // failure is returned. After a good write, a failed reset is the result.
  if (!written) {
    lastStatus_ = status;
    return Note(written);
  }
  return reset;
}

// Returns the identification without its line end and keeps the raw start of it in idn, cut to
// leave room for the terminating zero. idn is filled before the checks, so it holds whatever
// arrived even when the call fails.
Result<std::string> CNetworkAnalyzer::ReadIdentification() {
  constexpr char kFailed[] = "error reading the identification";
  std::string reply(kLongestIdentification, '\0');
  const Received got = Receive("IDN?;", reply.data(), static_cast<int>(reply.size()));
  reply.resize(got.bytes);
  const std::size_t kept = std::min(reply.size(), kIdnBytes - 1);
  std::memcpy(idn, reply.data(), kept);
  idn[kept] = '\0';
  if (!got.status) return Told<std::string>(got.status.failure(), kFailed);
  if (!got.ended)
    return Note<std::string>(Tell(Failure{kFailed, "reply went on past " + std::to_string(kLongestIdentification) +
                                                       " bytes without END"}));
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
  if (reply.empty()) return Note<std::string>(Tell(Failure{kFailed, "the reply was empty"}));
  return Note<std::string>(std::move(reply));
}

// Returns the whole reply, header and count included, which is the form SendLearnString puts
// behind its command unchanged.
Result<std::string> CNetworkAnalyzer::ReadLearnString() {
  constexpr char kFailed[] = "error reading the learn string";
  // One byte more than the longest: a reply that fills it is too long.
  std::string reply(kMaxLearnStringReply + 1, '\0');
  const Received got = Receive("OUTPLEAS;", reply.data(), static_cast<int>(reply.size()));
  reply.resize(got.bytes);
  if (!got.status) return Told<std::string>(got.status.failure(), kFailed);
  // The limit is 4 + 65535 = 65539 bytes and the buffer holds one more, so a reply of 65540 bytes
  // is refused even if END came with the last.
  if (!got.ended || reply.size() > kMaxLearnStringReply)
    return Note<std::string>(Tell(
        Failure{kFailed, "reply went on past " + std::to_string(kMaxLearnStringReply) + " bytes without END"}));
  if (const Result<void> framed = CheckLearnStringBlock(reply); !framed)
    return Note<std::string>(Tell(Failure{kFailed, "learn string of " + std::to_string(reply.size()) +
                                                       " bytes with " + framed.failure().text}));
  return Note<std::string>(std::move(reply));
}

// Asks about each type that has arrays and does not stop at the first 1, so two active types come
// out as a failure. No 1 at all is a good result, kNone.
Result<CalibrationType> CNetworkAnalyzer::ReadCalibrationType() {
  constexpr char kFailed[] = "error reading the calibration type";
  std::vector<const CalibrationTypeInfo*> active;
  // A reference, not a copy: active keeps the address of type after the loop has moved on.
  for (const CalibrationTypeInfo& type : kCalibrationTypes) {
    if (type.arrays == 0) continue;
    const std::string query = std::string(type.mnemonic) + "?;";
    const Result<double> answer = ReadNumber(query.c_str());
    if (!answer) return Told<CalibrationType>(answer.failure(), kFailed);
    if (*answer != 0.0 && *answer != 1.0)
      return Note<CalibrationType>(Tell(Failure{kFailed, query + " answered neither 1 nor 0"}));
    if (*answer == 1.0) active.push_back(&type);
  }
  if (active.empty()) return Note<CalibrationType>(CalibrationType::kNone);
  if (active.size() > 1) {
    std::string names;
    for (const CalibrationTypeInfo* type : active) names += (names.empty() ? "" : ", ") + std::string(type->mnemonic);
    return Note<CalibrationType>(Tell(Failure{kFailed, "more than one type answers 1: " + names}));
  }
  return Note<CalibrationType>(active.front()->type);
}

Result<bool> CNetworkAnalyzer::ReadCorrection() { return ReadSwitchState("CORR?;", "error reading the correction state"); }

// Returns the bytes as they came. The decoding serves to prove that they are a whole form 5 array
// of the count asked for, and its numbers are dropped.
Result<std::string> CNetworkAnalyzer::ReadErrorTerms(int array, int points) {
  const std::string failed = "error reading error-term array " + TwoDigits(array);
  if (array < 1 || array > kMaxErrorTermArrays || points < 1 || points > kMaxPoints)
    return Note<std::string>(Tell(Failure{failed, "no such array, or no such point count (" + std::to_string(points) + ")"}));
  const auto count = static_cast<std::size_t>(points);
  // Room for a longer array than asked for, so that one is seen whole and refused.
  std::string reply(kTraceBufferBytes, '\0');
  const std::string command = ArrayCommand("OUTPCALC", array);
  const Received got = Receive(command.c_str(), reply.data(), static_cast<int>(reply.size()));
  reply.resize(got.bytes);
  if (!got.status) return Told<std::string>(got.status.failure(), failed.c_str());
  std::vector<Complex> values(count);
  // Without END the reply did not finish within the buffer, so it counts as too long and is not
  // decoded.
  const DecodeResult decoded = got.ended ? DecodeForm5(reply, count, values) : DecodeResult::kLong;
  if (decoded != DecodeResult::kOk)
    return Note<std::string>(
        Tell(Failure{failed, DecodeFault(decoded, reply, got.ended, count, TraceFormat::kForm5)}));
  return Note<std::string>(std::move(reply));
}

Result<void> CNetworkAnalyzer::ClearAnalyzerErrors() { return Send("CLES;"); }

// A good result with nothing in it means the analyzer reported number 0. A reply that is cut off
// or is no error report is a failure, so the two stay apart.
Result<std::optional<AnalyzerErrorReport>> CNetworkAnalyzer::ReadAnalyzerError() {
  char reply[512];
  const Received got = Receive("OUTPERRO;", reply, static_cast<int>(sizeof reply));
  if (!got.status) return Note<std::optional<AnalyzerErrorReport>>(got.status.failure());
  const std::string_view text(reply, got.bytes);
  const std::optional<AnalyzerErrorReport> report = got.ended ? ParseErrorReply(text) : std::nullopt;
  if (!report)
    return Note<std::optional<AnalyzerErrorReport>>(Failure{
        "no error report in the reply to OUTPERRO;",
        "reply " + gpib::QuotedBytes(text.data(), text.size(), gpib::TraceBus::kShownBytes, '\'')});
  using Reported = std::optional<AnalyzerErrorReport>;
  return Note<Reported>(report->number == 0 ? Reported() : report);
}

// Command and block go out as one message, with END to mark its close. The append goes by the
// view's length, so zero bytes inside the block are sent too. The block is not checked here.
Result<void> CNetworkAnalyzer::SendLearnString(std::string_view block) {
  std::string message = "INPULEAS;";
  message += block;
  return SendEnded(message);
}

// A type without arrays is refused before anything is sent, so kNone cannot be used here if its
// entry has none.
Result<void> CNetworkAnalyzer::SelectCalibrationType(CalibrationType type) {
  const CalibrationTypeInfo& info = InfoOf(type);
  if (info.arrays == 0) return Note<void>(Failure{"no calibration type to select"});
  const std::string command = std::string(info.mnemonic) + ";";
  return Send(command.c_str());
}

// For array 7 the message opens with INPUCALC07; and the block follows at once. The array number
// is checked here, the block's length is not.
Result<void> CNetworkAnalyzer::SendErrorTerms(int array, std::string_view block) {
  if (array < 1 || array > kMaxErrorTermArrays)
    return Note<void>(Failure{"no error-term array " + std::to_string(array)});
  std::string message = ArrayCommand("INPUCALC", array);
  message += block;
  return SendEnded(message);
}

Result<void> CNetworkAnalyzer::SaveCalibration() { return Send("SAVC;"); }

}  // namespace quorlin
