// Every reply of a measurement broken in turn on the simulated analyzer: a
// timeout, a garbled reply, a short reply and a vanished listener for each
// readout query and each trace transfer. Each row gives the messages in
// order, the driver members that change, and whether the file is written; a
// file already at the path must survive every failed measurement untouched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/measurement.h"
#include "analyzer/network_analyzer.h"
#include "simulator/sim_bus.h"
#include "support/measure_requests.h"
#include "support/message_log.h"
#include "support/scratch_dir.h"
#include "touchstone/s2p_writer.h"
#include "app/save_measurement.h"

namespace quorlin::test {
namespace {

using sim::FaultKind;
using Names = std::vector<std::string>;

// What the driver holds that a measurement may change, by member name.
struct Snapshot {
  std::string idn;
  std::int32_t numPoints;
  double startFrequency, stopFrequency, sweepTime, span;
  float refPos, refVal, smoothingAperture;
  std::int32_t averagingFactor;
  std::vector<double> frequencies;
  std::array<std::vector<Complex>, 4> sparams;

  explicit Snapshot(const CNetworkAnalyzer& a)
      : idn(a.idn), numPoints(a.numPoints), startFrequency(a.startFrequency), stopFrequency(a.stopFrequency),
        sweepTime(a.sweepTime), span(a.span), refPos(a.refPos), refVal(a.refVal),
        smoothingAperture(a.smoothingAperture), averagingFactor(a.averagingFactor),
        frequencies(a.frequencies, a.frequencies + kMaxPoints) {
    for (int s = 0; s < kSparamCount; ++s) sparams[s].assign(a.sparams[s], a.sparams[s] + kMaxPoints);
  }
};

Names Changed(const Snapshot& before, const Snapshot& after) {
  Names names;
  auto note = [&](const char* name, bool differs) {
    if (differs) names.push_back(name);
  };
  note("idn", before.idn != after.idn);
  note("numPoints", before.numPoints != after.numPoints);
  note("startFrequency", before.startFrequency != after.startFrequency);
  note("stopFrequency", before.stopFrequency != after.stopFrequency);
  note("frequencies", before.frequencies != after.frequencies);
  note("sweepTime", before.sweepTime != after.sweepTime);
  note("span", before.span != after.span);
  note("refPos", before.refPos != after.refPos);
  note("refVal", before.refVal != after.refVal);
  note("averagingFactor", before.averagingFactor != after.averagingFactor);
  note("smoothingAperture", before.smoothingAperture != after.smoothingAperture);
  const char* slots[] = {"S11", "S21", "S12", "S22"};
  for (int s = 0; s < kSparamCount; ++s) note(slots[s], before.sparams[s] != after.sparams[s]);
  return names;
}

// The members the readout fills, in the order it reads them; then the traces.
const Names kReadout = {"numPoints", "startFrequency", "stopFrequency", "frequencies", "sweepTime",
                        "span",      "refPos",         "refVal",        "averagingFactor", "smoothingAperture"};
const Names kTraces = {"S11", "S21", "S12", "S22"};

// The first count readout members, then the first traces slots.
Names Upto(std::size_t readout, std::size_t traces = 0, bool idn = false) {
  Names n;
  if (idn) n.push_back("idn");
  n.insert(n.end(), kReadout.begin(), kReadout.begin() + static_cast<long>(readout));
  n.insert(n.end(), kTraces.begin(), kTraces.begin() + static_cast<long>(traces));
  return n;
}
Names Plus(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A vanished listener fails every write after it: the averaging state is the
// first thing the trace read cannot ask.
const Names kNoAveragingState = {"error in averaging state", "error reading all four sparams"};
const Names kNoTrace = {"error in read sparam from channel", "error reading all four sparams"};

struct Row {
  std::string name;
  std::string command;  // the mnemonic the fault strikes
  int skip;             // occurrences let through first
  FaultKind kind;
  std::string reply;    // kReply only
  Names messages;
  Names changed;
  std::string zeroed;   // the member left holding its failed query's 0, if any
  bool written;         // the measurement succeeded and the file was replaced
};

const std::string kGarbage(kMaxPoints * 50, '?');  // FORM4 of any length, no number

// 11 readout queries (POIN? twice), 4 kinds each.
std::vector<Row> ReadoutRows() {
  const Names all = Upto(10, 4);
  std::vector<Row> rows = {
      // A failed readout ends the measurement: nothing is swept.
      {"IDN? timeout", "IDN?", 0, FaultKind::kTimeout, "", {"error in VNA getconfig (IDN)"}, {"idn"}, "", false},
      // Identification is free text: whatever comes is kept.
      {"IDN? garbled", "IDN?", 0, FaultKind::kReply, kGarbage.substr(0, 30) + "\n", {}, Upto(10, 4, true), "", true},
      {"IDN? short", "IDN?", 0, FaultKind::kShort, "", {}, Upto(10, 4, true), "", true},
      {"IDN? vanish", "IDN?", 0, FaultKind::kVanish, "", {"error in VNA getconfig (IDN)"}, {"idn"}, "", false},
  };
  for (FaultKind kind : {FaultKind::kTimeout, FaultKind::kReply, FaultKind::kShort, FaultKind::kVanish})
    rows.push_back(
        {"POIN? (first)", "POIN?", 0, kind, "", {"error in VNA getconfig points"}, Upto(1), "numPoints", false});
  for (FaultKind kind : {FaultKind::kTimeout, FaultKind::kReply, FaultKind::kShort, FaultKind::kVanish})
    rows.push_back(
        {"POIN? (second)", "POIN?", 1, kind, "", {"error in VNA getconfig freq"}, Upto(3), "numPoints", false});
  for (const char* q : {"STAR?", "STOP?"}) {
    const std::string zeroed = q[2] == 'A' ? "startFrequency" : "stopFrequency";
    for (FaultKind kind : {FaultKind::kTimeout, FaultKind::kReply, FaultKind::kShort, FaultKind::kVanish})
      rows.push_back({q, q, 0, kind, "", {"error in FreqRange (read)", "error in VNA getconfig freq"}, Upto(3), zeroed,
                      false});
  }
  const struct {
    const char* query;
    const char* message;
    std::size_t members;  // readout members reached, the failing one included
    const char* member;
    bool stops;           // the readout stops here; otherwise it goes on
  } later[] = {
      {"SWET?", "error in VNA getconfig sweeptime", 5, "sweepTime", true},
      {"SPAN?", "error in VNA getconfig span", 6, "span", true},
      {"REFP?", "error in refpos", 7, "refPos", false},
      {"REFV?", "error in refval", 8, "refVal", false},
      {"AVERFACT?", "error in averaging", 9, "averagingFactor", false},
      {"SMOOAPER?", "error in smoothing", 10, "smoothingAperture", false},
  };
  const Names goesOn = {"error in refpos", "error in refval", "error in averaging", "error in smoothing"};
  for (const auto& l : later) {
    for (FaultKind kind : {FaultKind::kTimeout, FaultKind::kReply, FaultKind::kShort}) {
      // The settings read after the frequency range do not stop a measurement.
      rows.push_back({l.query, l.query, 0, kind, "", {l.message}, l.stops ? Upto(l.members) : all, l.member,
                      !l.stops});
    }
    // Every query after a vanished listener fails too, each with its message;
    // a readout that went on meets it again at the averaging state.
    Names messages = {l.message};
    if (!l.stops) {
      const auto at = std::find(goesOn.begin(), goesOn.end(), l.message);
      messages.assign(at, goesOn.end());
      messages = Plus(messages, kNoAveragingState);
    }
    rows.push_back({std::string(l.query) + " vanish", l.query, 0, FaultKind::kVanish, "", messages,
                    l.stops ? Upto(l.members) : Upto(10), l.member, false});
  }
  for (Row& r : rows) {
    if (r.kind == FaultKind::kReply && r.reply.empty()) r.reply = std::string(sim::SimBus::kGarbageReply);
    const std::string kindName = r.kind == FaultKind::kTimeout ? " timeout"
                                 : r.kind == FaultKind::kReply   ? " garbled"
                                 : r.kind == FaultKind::kShort   ? " short"
                                                                 : " vanish";
    if (!r.name.ends_with(kindName)) r.name += kindName;
  }
  return rows;
}

// The trace transfer of S11, S21, S12, S22 in turn, in either layout.
std::vector<Row> TraceRows(bool form5) {
  // Full length, but no number (FORM4) or NaN everywhere (FORM5).
  const std::string garbled = form5 ? std::string(4 + 101 * 8, '\xff') : std::string(101 * 50, '?');
  std::vector<Row> rows;
  for (int slot = 0; slot < 4; ++slot) {
    const std::string s = kTraces[static_cast<std::size_t>(slot)];
    const Names changed = Upto(10, static_cast<std::size_t>(slot));
    rows.push_back({s + " timeout", "OUTPDATA", slot, FaultKind::kTimeout, "", kNoTrace, changed, "", false});
    rows.push_back({s + " garbled", "OUTPDATA", slot, FaultKind::kReply, garbled, kNoTrace, changed, "", false});
    rows.push_back({s + " short", "OUTPDATA", slot, FaultKind::kShort, "", kNoTrace, changed, "", false});
    // "CONT;" after the read is the first write to fail its own test.
    rows.push_back({s + " vanish", "OUTPDATA", slot, FaultKind::kVanish, "", Plus({"error in sweepmode"}, kNoTrace),
                    changed, "", false});
  }
  return rows;
}

constexpr Timestamp kWhen{7, 2, 2008, 3, 38, 55};


void RunRows(const std::vector<Row>& rows, bool form5) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + (form5 ? " (FORM5)" : " (FORM4)"));
    sim::SimBus bus;
    MessageLog log;
    auto analyzer = std::make_unique<CNetworkAnalyzer>(bus, log.Sink());
    bus.analyzer().settings().refVal = 2;  // so that a failed read's 0 shows
    ASSERT_TRUE(MeasureAllFourSparams(*analyzer, 16, PlanIn(FormatOf(form5)), log.Sink()));
    ASSERT_EQ(analyzer->numPoints, 201);
    const Snapshot before(*analyzer);
    log.Clear();

    // Different settings, so every member a read reaches shows the change.
    sim::Settings& s = bus.analyzer().settings();
    s.points = 101;
    s.startHz = 1e6;
    s.stopHz = 2e9;
    s.sweepTimeS = 0.25;
    s.refPos = 7;
    s.refVal = -3;
    s.averagingFactor = 8;
    s.smoothingAperture = 2;
    bus.analyzer().InjectFault({row.command, row.kind, row.reply, row.skip, 1});

    ScratchDir dir;
    const std::string path = dir / "kept.s2p";
    WriteWholeFileForTest(path, "old contents\r\n");
    const timespec times[2] = {{978307200, 0}, {978307200, 123456789}};  // 2001-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    const bool written =
        MeasureAndSaveS2p(*analyzer, SaveTo(path, kWhen, FormatOf(form5)), log.Sink()).result == SaveResult::kWritten;
    Names messages = row.messages;
    if (!row.written) messages.push_back("measurement failed: no file written");
    EXPECT_EQ(log.Failures(), messages);
    EXPECT_TRUE(log.Reports().empty());
    const Snapshot after(*analyzer);
    EXPECT_EQ(Changed(before, after), row.changed);
    if (!row.zeroed.empty()) {
      const std::map<std::string, double> values = {
          {"numPoints", after.numPoints},          {"startFrequency", after.startFrequency},
          {"stopFrequency", after.stopFrequency},  {"sweepTime", after.sweepTime},
          {"span", after.span},                    {"refPos", after.refPos},
          {"refVal", after.refVal},                {"averagingFactor", after.averagingFactor},
          {"smoothingAperture", after.smoothingAperture},
      };
      EXPECT_EQ(values.at(row.zeroed), 0.0) << row.zeroed;
    }

    EXPECT_EQ(written, row.written);
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries.push_back(e.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"kept.s2p"});  // no temporary left behind
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    if (row.written) {
      TwoPort measured = analyzer->Measurement();
      measured.taken = kWhen;
      EXPECT_EQ(ReadWholeFile(path), FormatS2p(measured, "I'm lazy"));
    } else {
      EXPECT_EQ(ReadWholeFile(path), "old contents\r\n");
      EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
      EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
    }
  }
}

TEST(FaultInjection, EveryReadoutQuery) { RunRows(ReadoutRows(), false); }

TEST(FaultInjection, EveryTraceTransfer) {
  RunRows(TraceRows(false), false);
  RunRows(TraceRows(true), true);
}

}  // namespace
}  // namespace quorlin::test
