// Saving and restoring the analyzer's state and calibration: round trips on
// the simulated analyzer through the sim bus, a Prologix adapter and a
// VXI-11 gateway that bring a preset analyzer back to the same measurement;
// damaged files refused before any bus traffic; what a restore says the
// analyzer holds when it refuses a block, the bus fails or a stop comes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "adapter/sim_process.h"
#include "analyzer/network_analyzer.h"
#include "app/bus_factory.h"
#include "app/measurement.h"
#include "app/state_backup.h"
#include "backup/backup_reader.h"
#include "backup/backup_writer.h"
#include "gpib/cancel_bus.h"
#include "gpib/stop_signal.h"
#include "simulator/sim_bus.h"
#include "support/message_log.h"
#include "support/run_process.h"
#include "support/scratch_dir.h"
#include "support/tampering_bus.h"
#include "support/why.h"
#include "touchstone/s2p_writer.h"

namespace quorlin::test {
namespace {

// What a state change shows in the data: averaging over three sweeps, smoothing, a narrower IF bandwidth.
constexpr char kUserState[] = "IFBW 1000;AVERFACT 3;AVERON;SMOOON;";

// The data lines of the Touchstone file of a measurement: what a user compares.
std::vector<std::string> DataLines(const TwoPort& m) {
  std::vector<std::string> lines;
  // Dropping blank lines and those that begin with '!' or '#' leaves the number rows, so two
  // measurements compare by their values and not by the text around them.
  for (const std::string& line : SplitLines(FormatS2p(m, "", {}, {}), "\r\n"))
    if (!line.empty() && line[0] != '!' && line[0] != '#') lines.push_back(line);
  return lines;
}

// Measures all four S-parameters at address 16 and returns the data lines. A failed measurement is
// recorded by the EXPECT and gives an empty list, so a caller that compares two results must first
// check that one of them is not empty, or two failures would pass as equal.
std::vector<std::string> Measured(CNetworkAnalyzer& analyzer, MessageLog& log) {
  MeasurePlan plan;
  plan.format = TraceFormat::kForm5;
  const Result<TwoPort> m = MeasureAllFourSparams(analyzer, 16, plan, log.Sink());
  EXPECT_TRUE(m) << Why(m);
  return m ? DataLines(*m) : std::vector<std::string>{};
}

// Runs the save under test with the job and calibration choice passed through. With a null job the
// save has no stop to look out for; with calibration false the learn string is saved alone.
StateSaveOutcome Save(CNetworkAnalyzer& analyzer, const std::string& path, MessageLog& log, Job* job = nullptr,
                      bool calibration = true) {
  StateSaveRequest request;
  request.path = path;
  request.calibration = calibration;
  // A fixed time keeps the file's contents independent of when the test runs.
  request.time = Timestamp{7, 2, 2008, 3, 38, 55, 120};
  return SaveAnalyzerState(analyzer, request, log.Sink(), job);
}

// Restores from the file itself and not from the backup that Save returns, so that writing and
// parsing are part of each round trip. If the file cannot be read, the EXPECT records why and the
// request keeps its default backup.
StateRestoreOutcome Restore(CNetworkAnalyzer& analyzer, const std::string& path, MessageLog& log, Job* job = nullptr) {
  StateRestoreRequest request;
  request.path = path;
  Result<Backup> read = ReadBackupFile(path);
  EXPECT_TRUE(read) << Why(read);
  if (read) request.backup = std::move(*read);
  return RestoreAnalyzerState(analyzer, request, log.Sink(), job);
}

// Opens the analyzer at address 16 again before the preset. A failed ASSERT here leaves this
// helper but not the test that called it; the caller runs on with the failure recorded.
void Preset(CNetworkAnalyzer& analyzer) {
  ASSERT_TRUE(analyzer.Open(16));
  PresetAnalyzer(analyzer);
}

// TransportName uses these values as indexes into its name table, so a new transport needs its
// name at the same position there.
enum class Transport { kSim, kPrologixTcp, kVxi11 };

// One calibration to run the round trip with. The option goes to the simulator and also into the
// test's name, so it has to be made of characters that gtest accepts in names; words is the text
// expected in both the save's and the restore's line.
struct Calibrated {
  const char* option;  // cal= of the sim
  CalibrationType type;
  const char* words;
};
const Calibrated kFullTwoPort{"full2", CalibrationType::kFullTwoPort,
                              "the full two-port calibration (12 error-term arrays of 201 points)"};
const Calibrated kOnePort{"s11", CalibrationType::kS11OnePort,
                          "the S11 one-port calibration (3 error-term arrays of 201 points)"};

// Runs the same round trip for each pair of transport and calibration. The simulator process is a
// member of the fixture, so it outlives the bus and the analyzer, which are locals of the test
// body; for the plain simulator bus it is not started.
class StateRoundTrip : public ::testing::TestWithParam<std::tuple<Transport, Calibrated>> {
 protected:
  // The bus to a simulated analyzer with a modelled test set, calibrated.
  std::unique_ptr<gpib::Bus> Connect() {
    const auto [transport, cal] = GetParam();
    const std::string options = std::string("cal=") + cal.option;
    std::string busString = "sim:" + options;
    if (transport == Transport::kPrologixTcp) {
      // Port 0 lets the system choose a free port, so that tests running side by side do not
      // collide. The port really taken is known only after Start, which is why the bus string is
      // built from endpoint() afterwards.
      const Result<void> started = sim_.Start({"--tcp", "127.0.0.1:0", "--options", options});
      EXPECT_TRUE(started) << Why(started);
      busString = "prologix-tcp:" + sim_.endpoint();
    } else if (transport == Transport::kVxi11) {
      // Without a portmapper there is nobody to ask for the gateway's port, so the bus string has
      // to name it.
      const Result<void> started = sim_.Start({"--vxi11", "127.0.0.1:0", "--no-portmapper", "--options", options});
      EXPECT_TRUE(started) << Why(started);
      // The text after the last colon of the endpoint is the port: an endpoint ending in ":4711"
      // gives "port=4711".
      busString = "vxi11:127.0.0.1,port=" + sim_.endpoint().substr(sim_.endpoint().rfind(':') + 1);
    }
    Result<std::unique_ptr<gpib::Bus>> bus = MakeBus(busString);
    EXPECT_TRUE(bus) << Why(bus);
    // Null tells the test that no bus could be made; its ASSERT_NE then stops it before the
    // pointer is used.
    return bus ? std::move(*bus) : nullptr;
  }
  adapter::SimProcess sim_;
};

// Builds the suffix of each test's name, such as "Vxi11_s11" for the VXI-11 gateway with the S11
// one-port calibration. Names within the suite must differ, which they do as long as no two
// calibrations share an option.
std::string TransportName(const ::testing::TestParamInfo<StateRoundTrip::ParamType>& info) {
  static const char* const kNames[] = {"Sim", "PrologixTcp", "Vxi11"};
  return std::string(kNames[static_cast<int>(std::get<0>(info.param))]) + "_" + std::get<1>(info.param).option;
}

// Save, preset (which drops state and calibration), restore: the analyzer
// measures again exactly what it measured before the preset.
TEST_P(StateRoundTrip, APresetAnalyzerComesBackToTheSameMeasurement) {
  const Calibrated cal = std::get<1>(GetParam());
  // The analyzer below keeps using this bus, so the bus is declared first and destroyed last.
  const std::unique_ptr<gpib::Bus> bus = Connect();
  ASSERT_NE(bus, nullptr);
  MessageLog log;
  CNetworkAnalyzer analyzer(*bus, log.Sink());
  ASSERT_TRUE(analyzer.Open(16));
  ASSERT_TRUE(analyzer.Send(kUserState));
  const std::vector<std::string> before = Measured(analyzer, log);
  // One line for each of the 201 points. The check also rules out an empty list, which would make
  // the comparison after the restore pass without any data.
  ASSERT_EQ(before.size(), 201u);

  const ScratchDir dir;
  const std::string path = dir / "state.qbk";
  const StateSaveOutcome saved = Save(analyzer, path, log);
  ASSERT_EQ(saved.result, StateSaveResult::kWritten) << saved.line;
  EXPECT_EQ(saved.line, "wrote " + path + ": the learn string and " + cal.words);
  EXPECT_EQ(saved.backup->calibration, cal.type);

  // Without this step a restore that did nothing could pass: the measurement has to differ after
  // the preset before its return to the old values proves anything.
  Preset(analyzer);
  EXPECT_NE(Measured(analyzer, log), before) << "the preset changes what is measured";
  // The preset restarts the noise: the restored analyzer measures on the same seed.
  Preset(analyzer);
  const StateRestoreOutcome restored = Restore(analyzer, path, log);
  ASSERT_EQ(restored.result, StateRestoreResult::kRestored) << restored.line;
  // The restore's line repeats the words of the save and adds what the analyzer itself reports as
  // active, with the type's name taken from InfoOf.
  EXPECT_EQ(restored.line, "restored " + path + ": the learn string and " + cal.words +
                               "; active calibration: " + std::string(InfoOf(cal.type).name) + ", correction on");
  EXPECT_EQ(Measured(analyzer, log), before);
  EXPECT_EQ(log.Failures(), std::vector<std::string>{});
}

// Three transports times two calibrations make six tests.
INSTANTIATE_TEST_SUITE_P(Transports, StateRoundTrip,
                         ::testing::Combine(::testing::Values(Transport::kSim, Transport::kPrologixTcp,
                                                              Transport::kVxi11),
                                            ::testing::Values(kFullTwoPort, kOnePort)),
                         TransportName);

// A simulated analyzer with a full two-port calibration and the user's
// state, behind a bus that can tamper with what passes, saved to a file.
struct Bench {
  // The body runs after all members below are built, so the analyzer can be opened here. Failures
  // are recorded with EXPECT because gtest's fatal assertions cannot be used in a constructor; a
  // failed step therefore shows up in the test's result but does not stop it.
  explicit Bench(const char* cal = "full2") {
    sim::SimOptions options;
    std::string error;
    EXPECT_TRUE(sim::SimBus::ParseOptions(std::string("cal=") + cal, options, error)) << error;
    sim::SimBus::ApplyOptions(options, sim.analyzer());
    EXPECT_TRUE(analyzer.Open(16));
    EXPECT_TRUE(analyzer.Send(kUserState));
  }
  // What the analyzer holds, as the simulator sees it.
  const sim::CalSet* active() { return sim.analyzer().calibration().InEffect(); }

  // The order of these members matters: they are built from top to bottom and destroyed in
  // reverse, and several refer to ones above them. The analyzer talks to cancel, cancel to bus and
  // bus to sim.
  sim::SimBus sim;
  TamperingBus bus{sim};
  gpib::StopSignal stop;
  // The cancelling bus lies above the tampering one, so what the tests read from bus.calls() and
  // bus.written() is what got past a stop, not what the driver tried to send.
  gpib::CancelBus cancel{bus, stop};
  MessageLog log;
  // As the front ends make it: the driver's failures after a stop are the stop's.
  CNetworkAnalyzer analyzer{cancel, SilencedByStop(stop, log.Sink())};
  ScratchDir dir;
  // Built from dir, which therefore has to be declared before it.
  std::string path = dir / "state.qbk";
};

TEST(StateRestore, ARefusalOrAFailurePartWaySaysWhatTheAnalyzerHolds) {
  using Change = TamperingBus::Change;
  // The number at the end of a rule is a zero-based position in the whole write, command included.
  // "INPUCALC07;" takes bytes 0 to 10, so '#' is byte 11, 'A' byte 12 and the count begins at byte
  // 13; "INPULEAS;" is two shorter, which puts its 'A' at byte 10. The cuts fall inside the
  // blocks: an array's write is 11 + 1612 = 1623 bytes long, so byte 600 is in its data.
  const struct {
    const char* name;
    TamperingBus::Rule rule;
    bool preset;     // before the restore; else the analyzer keeps its own calibration
    const char* line;
    const char* cause;  // "" when any cause will do
    // Arrays accepted before the failure: 6 when array 7 is refused, and all 12 when only the
    // SAVC; after them goes wrong.
    int arrays;
  } rows[] = {
      {"learn string header damaged", {"INPULEAS;", 1, Change::kDamageByte, 10}, true,
       "nothing restored: the learn string refused", "34,\"BLOCK INPUT ERROR\"", 0},
      {"array 7 header damaged", {"INPUCALC07;", 1, Change::kDamageByte, 12}, true,
       "learn string restored; calibration not restored: array 7 of 12 refused; active calibration: none",
       "34,\"BLOCK INPUT ERROR\"", 6},
      {"array 12 count damaged", {"INPUCALC12;", 1, Change::kDamageByte, 13}, true,
       "learn string restored; calibration not restored: array 12 of 12 refused; active calibration: none",
       "35,\"BLOCK INPUT LENGTH ERROR\"", 11},
      {"array 1 refused, the analyzer's own calibration kept", {"INPUCALC01;", 1, Change::kDamageByte, 12}, false,
       "learn string restored; calibration not restored: array 1 of 12 refused; active calibration: full two-port, "
       "correction on",
       "34,\"BLOCK INPUT ERROR\"", 0},
      {"SAVC garbled", {"SAVC;", 1, Change::kDamageByte, 0}, true,
       "learn string restored; calibration not restored: SAVC; refused; active calibration: none", "", 12},
      {"the bus fails in array 5", {"INPUCALC05;", 1, Change::kCutAt, 600}, true,
       "learn string restored; calibration not restored: the bus failed sending array 5 of 12", "", 4},
      {"the bus fails in the learn string", {"INPULEAS;", 1, Change::kCutAt, 1000}, true,
       "nothing restored: the bus failed sending the learn string", "", 0},
  };
  // A new Bench for each row keeps one row's rule, log and analyzer state out of the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bench b;
    ASSERT_EQ(Save(b.analyzer, b.path, b.log).result, StateSaveResult::kWritten);
    // Taken as a copy before the preset, to compare with what the restore brings back.
    const sim::Settings saved = b.sim.analyzer().settings();
    if (row.preset) Preset(b.analyzer);
    // The rule is added after the save and the preset, and the log cleared, so that what is
    // checked below comes from the restore alone.
    b.bus.Add(row.rule);
    b.log.Clear();
    const StateRestoreOutcome restored = Restore(b.analyzer, b.path, b.log);
    EXPECT_EQ(restored.result, StateRestoreResult::kFailed);
    EXPECT_EQ(restored.line, row.line);
    EXPECT_EQ(restored.arraysTaken, row.arrays);
    EXPECT_FALSE(restored.calibrationRestored);
    // The outcome's line is also the one failure logged: the driver adds none of its own. This is
    // an ASSERT because the checks below take the last cause, and back() on an empty list is
    // undefined.
    ASSERT_EQ(b.log.Failures(), std::vector<std::string>{row.line});
    // Tests the first character, so an empty text selects the looser check that there is some
    // cause.
    if (*row.cause) {
      EXPECT_EQ(b.log.causes.back(), row.cause);
    } else {
      EXPECT_FALSE(b.log.causes.back().empty());
    }
    // The simulator agrees with the line.
    if (restored.learnStringRestored) {
      // The settings must be back even though the calibration failed, since the learn string goes
      // first and is not undone by a later refusal.
      EXPECT_EQ(b.sim.analyzer().settings(), saved);
    }
    // A failed restore puts no new calibration into effect. After a preset there is none; without
    // one the analyzer's own stays, as in the row where array 1 is refused.
    EXPECT_EQ(b.active() != nullptr, !row.preset);
    EXPECT_EQ(b.sim.analyzer().remote(), false) << "back to local";
  }
}

// A stop lets the array under way finish and its answer come, asks what is
// active, and only then takes effect: nothing more is sent but the go-to-local.
TEST(StateRestore, AStopFinishesTheArrayUnderWayAndSaysWhatIsActive) {
  Bench b;
  ASSERT_EQ(Save(b.analyzer, b.path, b.log).result, StateSaveResult::kWritten);
  Preset(b.analyzer);
  // Here the tampering bus damages nothing: it requests the stop when array 3 passes, which places
  // the stop at the same point in every run.
  b.bus.Add({"INPUCALC03;", 1, TamperingBus::Change::kRequestStop, 0, &b.stop});
  std::vector<std::string> steps;
  Job job(&b.stop, [&](const JobProgress& p) { steps.push_back(p.text); });
  b.log.Clear();
  // The bus has recorded since the Bench was made, so the save's commands come first; this count
  // marks where the restore's begin.
  const std::size_t before = b.bus.written().size();
  const StateRestoreOutcome restored = Restore(b.analyzer, b.path, b.log, &job);
  EXPECT_EQ(restored.result, StateRestoreResult::kCancelled);
  EXPECT_EQ(restored.line,
            "learn string restored; calibration not restored: stopped after array 3 of 12; active calibration: none");
  EXPECT_EQ(restored.arraysTaken, 3);
  EXPECT_EQ(b.log.Failures(), std::vector<std::string>{restored.line});
  const std::vector<std::string> written(b.bus.written().begin() + static_cast<long>(before), b.bus.written().end());
  std::vector<std::string> commands;
  // Cuts each write at the '#' that opens a block, so "INPUCALC01;#A..." becomes "INPUCALC01;". A
  // write without '#' stays whole, because find then returns npos and substr takes everything.
  for (const std::string& w : written) commands.push_back(w.substr(0, w.find('#')));
  // Each block is followed by OUTPERRO;, which asks whether the analyzer took it. Array 3 still
  // gets that question after the stop, and the seven calibration queries follow; INPUCALC04; and
  // SAVC; are absent.
  const std::vector<std::string> expected{
      "DEBU ON;", "IDN?;", "CLES;", "INPULEAS;", "OUTPERRO;", "POIN?;", "STAR?;", "STOP?;", "POIN?;", "form5;",
      "CALIFUL2;", "OUTPERRO;", "INPUCALC01;", "OUTPERRO;", "INPUCALC02;", "OUTPERRO;", "INPUCALC03;", "OUTPERRO;",
      "CALIRESP?;", "CALIRAI?;", "CALIS111?;", "CALIS221?;", "CALIFUL2?;", "CALITRL2?;", "CALIONE2?;"};
  EXPECT_EQ(commands, expected);
  EXPECT_EQ(b.bus.calls().back(), "ibloc");
  EXPECT_EQ(steps.back(), "returning the analyzer to local");
  // The analyzer took three arrays but got no SAVC;, and it has no calibration in effect, just as
  // the line says.
  EXPECT_EQ(b.active(), nullptr);

  // A stop before the restore begins sends nothing at all.
  b.stop.Reset();
  // This time the stop is set before the job exists, so the restore meets it at its very start.
  // The job has no progress callback.
  b.stop.Request();
  Job stopped(&b.stop, {});
  b.log.Clear();
  const std::size_t calls = b.bus.calls().size();
  EXPECT_EQ(Restore(b.analyzer, b.path, b.log, &stopped).line, "nothing restored: stopped before anything was sent");
  // The go-to-local is made even though no command was sent; it is a call of its own, which is why
  // calls() is compared and not written().
  EXPECT_EQ(std::vector<std::string>(b.bus.calls().begin() + static_cast<long>(calls), b.bus.calls().end()),
            std::vector<std::string>{"ibloc"});
}

// After sending everything the restore reads the learn string again and compares it with the
// file's. The rule changes byte 104 of that reply, and the line names the same byte: both count
// from the reply's first byte, block header included.
TEST(StateRestore, TheReadBackMustMatchTheFile) {
  Bench b;
  ASSERT_EQ(Save(b.analyzer, b.path, b.log).result, StateSaveResult::kWritten);
  Preset(b.analyzer);
  // The restore's read-back: the save's came before the rule.
  b.bus.Add({"OUTPLEAS;", 1, TamperingBus::Change::kDamageReplyByte, 104});
  b.log.Clear();
  const StateRestoreOutcome restored = Restore(b.analyzer, b.path, b.log);
  // A result of its own, apart from kFailed: the blocks were accepted, and just the comparison
  // failed.
  EXPECT_EQ(restored.result, StateRestoreResult::kNotConfirmed);
  EXPECT_EQ(restored.line,
            "learn string and calibration sent, but not confirmed: the learn string read back differs from the "
            "file's in 1 byte, the first at byte 104; active calibration: full two-port, correction on");
  // The calibration counts as restored and is in effect, although the learn string could not be
  // confirmed.
  EXPECT_TRUE(restored.calibrationRestored);
  EXPECT_NE(b.active(), nullptr);
}

TEST(StateSave, WhatIsSavedFollowsTheCalibration) {
  {
    SCOPED_TRACE("no calibration active");
    Bench b("none");
    const StateSaveOutcome saved = Save(b.analyzer, b.path, b.log);
    ASSERT_EQ(saved.result, StateSaveResult::kWritten);
    EXPECT_EQ(saved.line, "wrote " + b.path + ": the learn string (no calibration)");
    // A missing calibration does not fail the save, but the user is told of it, since the save was
    // asked to include one.
    EXPECT_EQ(b.log.Reports(), std::vector<std::string>{kNoCalibration});
    EXPECT_EQ(ReadBackupFile(b.path)->calibration, CalibrationType::kNone);
  }
  {
    SCOPED_TRACE("the learn string alone");
    Bench b;
    const StateSaveOutcome saved = Save(b.analyzer, b.path, b.log, nullptr, false);
    ASSERT_EQ(saved.result, StateSaveResult::kWritten);
    // Leaving the calibration out was the request here, so unlike the case above there is nothing
    // to report.
    EXPECT_TRUE(b.log.messages.empty());
    const Result<Backup> read = ReadBackupFile(b.path);
    ASSERT_TRUE(read) << Why(read);
    EXPECT_TRUE(read->errorTerms.empty());
    // Looking for "CAL" catches both the type queries such as CALIFUL2?; and the array reads such
    // as OUTPCALC05;, so the save did not even ask about the calibration.
    for (const std::string& w : b.bus.written()) EXPECT_EQ(w.find("CAL"), std::string::npos) << w;
  }
}

TEST(StateSave, AFailedReadOrAStopWritesNoFile) {
  using Change = TamperingBus::Change;
  const struct {
    const char* name;
    // The stop pointer is left unset here because the signal belongs to a Bench that is made anew
    // for each row.
    TamperingBus::Rule rule;
    std::vector<std::string> failures;
    StateSaveResult result;
  } rows[] = {
      {"array 5 damaged on its way", {"OUTPCALC05;", 1, Change::kDamageReplyByte, 1},
       {"error reading error-term array 05", kStateNotSaved}, StateSaveResult::kNotRead},
      {"learn string cut", {"OUTPLEAS;", 1, Change::kDamageReplyByte, 0},
       {"error reading the learn string", kStateNotSaved}, StateSaveResult::kNotRead},
      {"a stop during array 2", {"OUTPCALC02;", 1, Change::kRequestStop, 0}, {kStateSaveCancelled},
       StateSaveResult::kCancelled},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bench b;
    // With a file already at the path, the test shows more than that no new file appears: a save
    // that fails must leave the earlier backup as it was.
    WriteWholeFileForTest(b.path, "old");
    // The table is const, so the rule is copied before it gets this row's stop signal.
    TamperingBus::Rule rule = row.rule;
    rule.stop = &b.stop;
    b.bus.Add(rule);
    Job job(&b.stop, {});
    const StateSaveOutcome saved = Save(b.analyzer, b.path, b.log, &job);
    EXPECT_EQ(saved.result, row.result);
    // A failed read gives two messages, the driver's and the save's. A stop gives just the one
    // about cancelling, since the driver's own failures are silenced once the stop is requested.
    EXPECT_EQ(b.log.Failures(), row.failures);
    EXPECT_EQ(ReadWholeFile(b.path), "old");
    EXPECT_EQ(b.bus.calls().back(), "ibloc");
  }
}

// Takes the arguments by value so that the program's path can be put in front of them: {"state",
// "info", file} runs as path, state, info, file.
ProcessResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), CliPath());
  return RunProcess(args);
}

// Every damaged or foreign file is refused before the bus sees anything:
// the trace of the run holds no bus call at all.
TEST(StateLoad, DamagedFilesAreRefusedBeforeAnyBusTraffic) {
  const ScratchDir dir;
  const std::string good = dir / "good.qbk";
  {
    // The Bench has a scratch directory of its own, so the good file goes to the outer one, which
    // is still there when the Bench is gone.
    Bench b;
    ASSERT_EQ(Save(b.analyzer, good, b.log).result, StateSaveResult::kWritten);
  }
  const std::string bytes = ReadWholeFile(good);
  // The newline, the word and its space take 8 characters, and 9 more end the header line; blocks
  // is then the position of the learn string's '#'.
  const std::size_t blocks = bytes.find("\nheader ") + 17;
  // Searched from the back, because the binary blocks before it could contain the same letters.
  // The end line follows the last array directly, so end - 1 is that array's last byte.
  const std::size_t end = bytes.rfind("end ");
  // Flips the lowest bit of one byte, which changes it whatever it was. A digit stays a digit: '2'
  // (0x32) becomes '3' (0x33), so a count of 201 would read 301, and such damage cannot be told by
  // the look of the text.
  const auto flipped = [&](std::size_t at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    return damaged;
  };
  // Laid out anew by LayOutBackup instead of being patched in the text, so the version is the one
  // thing wrong with this file.
  Backup newer = *ReadBackupFile(good);
  newer.version = 2;
  // Positions in the blocks follow from their sizes: the learn string takes 4 + 3072 = 3076 bytes
  // and each array 4 + 201 * 8 = 1612, so array 7 starts at blocks + 3076 + 6 * 1612.
  const struct {
    const char* name;
    std::string file;
  } rows[] = {
      {"the magic word", flipped(0)},
      {"the identification", flipped(bytes.find("SIM-2P"))},
      {"the time", flipped(bytes.find("time ") + 6)},
      {"the points", flipped(bytes.find("points ") + 7)},
      {"the calibration line", flipped(bytes.find("CALIFUL2"))},
      {"a block's length", flipped(bytes.find("error-term-05 ") + 15)},
      {"the header checksum", flipped(bytes.find("\nheader ") + 9)},
      {"the learn string's header", flipped(blocks + 1)},
      {"the learn string", flipped(blocks + 2000)},
      {"array 7", flipped(blocks + 3076 + 6 * 1612 + 800)},
      {"the last array's last byte", flipped(end - 1)},
      {"the end checksum", flipped(bytes.size() - 2)},
      {"cut in the header", bytes.substr(0, 100)},
      {"cut in the learn string", bytes.substr(0, blocks + 10)},
      {"cut in array 12", bytes.substr(0, end - 100)},
      {"cut in the end line", bytes.substr(0, bytes.size() - 1)},
      {"a byte after the end", bytes + "x"},
      {"a newer version", LayOutBackup(newer)},
      {"a Touchstone file", "! S-parameters\n# GHz S MA R 50\n1 0 0 0 0 0 0 0 0\n"},
      {"empty", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.Write("damaged.qbk", row.file);
    // The trace goes to the error output, where a bus call would show by a name beginning with
    // "ib".
    const ProcessResult r = Cli({"--trace", "--bus", "sim:cal=full2", "state", "load", path});
    EXPECT_EQ(r.exitStatus, 1);
    // With 0 as its start, rfind can match at the beginning alone, so this is a test for a prefix.
    // The indented reason after it differs from row to row and is left open.
    EXPECT_EQ(r.err.rfind("not a usable backup: " + path + "\n  ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("ib"), std::string::npos) << "a bus call: " << r.err;
    EXPECT_EQ(r.out, "");
  }
  const ProcessResult missing = Cli({"--trace", "--bus", "sim", "state", "load", dir / "missing.qbk"});
  EXPECT_EQ(missing.exitStatus, 1);
  // A file that cannot be opened gets the system's reason and is not called an unusable backup.
  EXPECT_EQ(missing.err, "error opening file: " + dir / "missing.qbk" + "\n  No such file or directory\n");
}

TEST(StateLoad, AnotherModelIsRefusedUnlessForced) {
  const ScratchDir dir;
  // Declared outside the block because the contents are needed after the Bench that made them is
  // gone.
  Backup foreign;
  {
    Bench b;
    ASSERT_EQ(Save(b.analyzer, dir / "good.qbk", b.log).result, StateSaveResult::kWritten);
    foreign = *ReadBackupFile(dir / "good.qbk");
  }
  // The second field between the commas is the model that the refusal names. The rest of the
  // backup stays as saved, so nothing else can cause the refusal.
  foreign.identification = "ACME NETWORK ANALYZER,VNA-9,17,2.0";
  const std::string path = dir.Write("foreign.qbk", LayOutBackup(foreign));
  const ProcessResult r = Cli({"--trace", "--bus", "sim:cal=full2", "state", "load", path});
  EXPECT_EQ(r.exitStatus, 1);
  // Only the open's echo and the identification went out.
  std::vector<std::string> writes;
  // Keeps the start of each traced write up to the end of its quoted text. The search for ", "
  // begins at the first quote, because an earlier one follows the address.
  for (const std::string& line : SplitLines(r.err))
    if (line.rfind("ibwrt(", 0) == 0) writes.push_back(line.substr(0, line.find(", ", line.find('"'))));
  EXPECT_EQ(writes, (std::vector<std::string>{"ibwrt(ud=16, \"DEBU ON;\"", "ibwrt(ud=16, \"IDN?;\""}));
  EXPECT_NE(r.err.find("nothing restored: the backup is of a VNA-9, the analyzer at address 16 is a SIM-2P\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\n  --force restores it anyway\n"), std::string::npos) << r.err;
  // The same file loads when forced, which also shows that it is well formed and was refused for
  // its model alone.
  const ProcessResult forced = Cli({"--bus", "sim:cal=full2", "state", "load", "--force", path});
  EXPECT_EQ(forced.exitStatus, 0) << forced.err;
  EXPECT_EQ(forced.out.rfind("restored " + path + ": ", 0), 0u) << forced.out;
}

// The command line end to end over a Prologix adapter, whose analyzer
// outlives each quorlin-cli run: the same data lines after save, preset and load.
TEST(StateCommands, SaveLoadAndInfoOverAPrologixAdapter) {
  adapter::SimProcess sim;
  ASSERT_TRUE(sim.Start({"--tcp", "127.0.0.1:0", "--options", "cal=s22"}));
  const std::string bus = "prologix-tcp:" + sim.endpoint();
  const ScratchDir dir;
  // Unlike DataLines this keeps the '#' line, so the two files must agree in their option line as
  // well as in their numbers.
  const auto data = [](const std::string& path) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(ReadWholeFile(path), "\r\n"))
      if (!line.empty() && line[0] != '!') lines.push_back(line);
    return lines;
  };
  const std::string backup = dir / "s22.qbk";
  // Each Cli call is a process with its own connection; what carries over from one to the next is
  // the state in the simulated analyzer and the backup file.
  ASSERT_EQ(Cli({"--bus", bus, "write", kUserState}).exitStatus, 0);
  ASSERT_EQ(Cli({"--bus", bus, "measure", "--form5", "-o", dir / "before.s2p"}).exitStatus, 0);
  const ProcessResult saved = Cli({"--bus", bus, "state", "save", backup});
  EXPECT_EQ(saved.exitStatus, 0) << saved.err;
  EXPECT_EQ(saved.out,
            "wrote " + backup + ": the learn string and the S22 one-port calibration (3 error-term arrays of 201 points)\n");
  ASSERT_EQ(Cli({"--bus", bus, "preset"}).exitStatus, 0);
  const ProcessResult loaded = Cli({"--bus", bus, "state", "load", backup});
  EXPECT_EQ(loaded.exitStatus, 0) << loaded.err;
  EXPECT_EQ(loaded.err, "");
  EXPECT_EQ(loaded.out, "restored " + backup +
                            ": the learn string and the S22 one-port calibration (3 error-term arrays of 201 points); "
                            "active calibration: S22 one-port, correction on\n");
  ASSERT_EQ(Cli({"--bus", bus, "measure", "--form5", "-o", dir / "after.s2p"}).exitStatus, 0);
  EXPECT_EQ(data(dir / "after.s2p"), data(dir / "before.s2p"));

  // No bus is named here: the summary comes from the file alone.
  const ProcessResult info = Cli({"state", "info", backup});
  EXPECT_EQ(info.exitStatus, 0) << info.err;
  const std::vector<std::string> lines = SplitLines(info.out);
  // An ASSERT, since lines[4] is read below and a shorter output would be indexed past its end.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "analyzer: QUORLIN SIMULATED VNA,SIM-2P,0001,1.0.0.1");
  EXPECT_EQ(lines[3], "stimulus: 300000 Hz to 3000000000 Hz, 201 points");
  EXPECT_EQ(lines[4], "calibration: S22 one-port (CALIS221), 3 error-term arrays of 201 points");

  const ProcessResult alone = Cli({"--bus", bus, "state", "save", "--no-calibration", dir / "alone.qbk"});
  EXPECT_EQ(alone.out, "wrote " + dir / "alone.qbk" + ": the learn string (no calibration)\n");
  // A wrong command line exits with 2, while a refused backup exits with 1.
  const ProcessResult usage = Cli({"--bus", bus, "state", "save"});
  EXPECT_EQ(usage.exitStatus, 2);
  EXPECT_NE(usage.err.find("state save needs a file"), std::string::npos);
}

}  // namespace
}  // namespace quorlin::test
