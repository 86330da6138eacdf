// The cause the driver gives with each failure: the words of the bus call or
// reply that failed, none for a refused argument, and never one left over
// from an earlier failure.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/network_analyzer.h"
#include "analyzer_fixture.h"
#include "support/message_log.h"
#include "support/recording_bus.h"
#ifdef _WIN32
#include "gpib/system_text.h"
#endif

namespace quorlin::test {
namespace {

using Failures = std::vector<std::pair<std::string, std::string>>;  // message, cause

// A refused open's count, 2, read as the system's error number: errno's
// ENOENT, and on Windows ERROR_FILE_NOT_FOUND, which the system words.
#ifdef _WIN32
const std::string kNoSuchFile = "EDVR: " + gpib::SystemErrorText(2);
#else
const std::string kNoSuchFile = "EDVR: No such file or directory";
#endif

// One fault and its full consequence: script breaks a single call or answer on the bus, run drives
// the analyzer into it, and expected lists the failures in the order they are reported, each with
// its cause. An empty cause means the failure must carry none.
struct CauseRow {
  const char* situation;
  std::function<void(RecordingBus&)> script;
  std::function<void(CNetworkAnalyzer&)> run;
  Failures expected;
};

TEST(DriverCauses, EachFailureCarriesTheCauseOfItsOwnFault) {
  const auto open = [](CNetworkAnalyzer& va) { va.Initialize(16); };
  // Initialize's result is ignored on purpose of the sequence: after a refused open GetConfig
  // still runs, and its failure must give its own cause, not repeat the EDVR text.
  const auto readout = [](CNetworkAnalyzer& va) {
    va.Initialize(16);
    va.GetConfig();
  };
  const CauseRow rows[] = {
      {"ibdev refused by the bus", [](RecordingBus& b) { b.FailOpen(); }, open,
       {{"GPIBERROR_initialize (getting device handle)", kNoSuchFile}}},
      {"no listener for the debug command", [](RecordingBus& b) { b.FailWrite("DEBU ON;"); }, open,
       {{"GPIBERROR_debu_on", "nothing listens at address 16"}}},
      {"a write that times out", [](RecordingBus& b) { b.FailWrite("DEBU ON;", gpib::EABO); }, open,
       {{"GPIBERROR_debu_on", "EABO: I/O aborted, usually by the timeout"}}},
      {"no answer to the identification", [](RecordingBus& b) { b.FailRead("IDN?;"); }, readout,
       {{"error in VNA getconfig (IDN)", "no answer within 30 s from address 16"}}},
      {"no answer under a 1 s timeout", [](RecordingBus& b) { b.FailRead("IDN?;"); },
       [](CNetworkAnalyzer& va) {
         // Three steps down the GPIB timeout scale from 30 s, past 10 s and 3 s, is 1 s, the
         // figure the expected cause must name.
         va.timeoutCode = gpib::kT30s - 3;
         va.Initialize(16);
         va.GetConfig();
       },
       {{"error in VNA getconfig (IDN)", "no answer within 1 s from address 16"}}},
      {"a point count that is no number", [](RecordingBus& b) { b.Answer("POIN?;", "abc\n"); }, readout,
       {{"error in VNA getconfig points", "reply held no number: 'abc'"}}},
      {"a point count beyond the arrays", [](RecordingBus& b) { b.Answer("POIN?;", "5000\n"); }, readout,
       {{"error in VNA getconfig points", "the analyzer reports 5000 points; 0 to 1601 fit"}}},
      {"a point count of 0", [](RecordingBus& b) { b.Answer("POIN?;", "0\n"); }, readout,
       {{"error in VNA getconfig points", "the analyzer reports 0 points"}}},
      {"a sweep time cut before its line feed", [](RecordingBus& b) { b.Answer("SWET?;", "+1.75"); }, readout,
       {{"error in VNA getconfig sweeptime", "reply broke off before its line feed: '+1.75'"}}},
      {"every call after a failed open", [](RecordingBus& b) { b.FailOpen(); }, readout,
       {{"GPIBERROR_initialize (getting device handle)", kNoSuchFile},
        {"error in VNA getconfig (IDN)", "address 16 is not open: opening it failed"}}},
      // The bad channel is the caller's: no cause, and none carried over
      // from the failed read before it.
      {"a bad channel after a bus failure", [](RecordingBus& b) { b.FailRead("REFP?;"); },
       [](CNetworkAnalyzer& va) {
         va.Initialize(16);
         va.RefPos(false, 0);
         // One bad channel gives two failures, from the channel selection and from the read that
         // needed it, and both causes must be empty although REFP? has just timed out.
         va.ReadAllFourSparams(3);
       },
       {{"error in refpos", "no answer within 30 s from address 16"},
        {"invalid channel selected (SetActiveChannel)", ""},
        {"error reading all four sparams,channel setup", ""}}},
      {"a trace read that times out names its parameter", [](RecordingBus& b) { b.FailRead("OUTPDATA;"); },
       [](CNetworkAnalyzer& va) {
         va.Initialize(16);
         // GetConfig is not run here, so the point count is set by hand before the trace is read.
         va.numPoints = 3;
         va.ReadAllFourSparams(1);
       },
       {{"error in read sparam from channel", "S11: no answer within 30 s from address 16"},
        {"error reading all four sparams", "S11: no answer within 30 s from address 16"}}},
      {"a short FORM4 trace", [](RecordingBus& b) { b.Answer("OUTPDATA;", std::string(100, ' ')); },
       [](CNetworkAnalyzer& va) {
         va.Initialize(16);
         // A FORM4 point takes 50 bytes, so 3 points need 150. The scripted 100 bytes are exactly
         // two points' worth, which makes the total length the thing that gives the fault away.
         va.numPoints = 3;
         va.ReadSparam(kS21, 1);
       },
       {{"error in read sparam from channel", "S21: trace of 100 bytes, expected 150 (FORM4, 3 points)"}}},
  };
  for (const CauseRow& row : rows) {
    SCOPED_TRACE(row.situation);
    RecordingBus bus;
    // The usual answers go in first and the row's script second, so that the script can replace
    // one of them and leave the rest of the readout working.
    AnswerTypicalConfig(bus);
    row.script(bus);
    MessageLog log;
    {
      // The inner block destroys the analyzer before the log is examined, so messages reported
      // during its destruction are compared too. The bus and the log are declared outside because
      // the analyzer refers to both.
      CNetworkAnalyzer va(bus, log.Sink());
      row.run(va);
    }
    Failures got;
    // messages and causes run in parallel, one cause per message of whatever kind. The index must
    // therefore count the skipped messages as well, or a cause would be paired with the wrong
    // failure.
    for (std::size_t i = 0; i < log.messages.size(); ++i)
      if (log.messages[i].first == MessageKind::kFailure) got.emplace_back(log.messages[i].second, log.causes[i]);
    // The whole list is compared, so an additional failure, a missing one or a changed order also
    // fails the row.
    EXPECT_EQ(got, row.expected);
  }
}

}  // namespace
}  // namespace quorlin::test
