// A full two-port backup of 1601 points, saved from and restored to a
// quorlin-sim child through the Prologix backend over loopback TCP and the
// vxi11 backend over loopback, and through the in-process sim bus, the
// simulated analyzer's own share. It moves 12 arrays of 12 812 bytes and
// the 3076-byte learn string; the counters show the floor for those bytes
// on a GPIB bus at IEEE-488.1's 1 MB/s.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapter/sim_process.h"
#include "analyzer/network_analyzer.h"
#include "app/bus_factory.h"
#include "app/state_backup.h"
#include "backup/backup_reader.h"
#include "simulator/sim_bus.h"

namespace {

enum class Link { kPrologixTcp, kVxi11, kInProcess };
enum class Direction { kSave, kRestore };

// Where the files go: memory where there is some, as the Speed table's file rows.
std::string Folder() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path().string();
}

// A backup of a full two-port calibration at 1601 points, taken in process.
quorlin::Result<quorlin::Backup> FullTwoPortBackup(const std::string& path) {
  quorlin::sim::SimBus sim;
  sim.analyzer().UseModelledTestSet();
  sim.analyzer().Receive("POIN 1601;");
  sim.analyzer().TakeCalibration(quorlin::sim::CalType::kFullTwoPort);
  quorlin::CNetworkAnalyzer analyzer(sim, {});
  quorlin::StateSaveRequest request;
  request.path = path;
  const quorlin::StateSaveOutcome saved = quorlin::SaveAnalyzerState(analyzer, request, {});
  if (saved.result != quorlin::StateSaveResult::kWritten) return quorlin::Failure{saved.line};
  return *saved.backup;
}

void Backup(benchmark::State& state, Link link, Direction direction) {
  const std::string folder = Folder();
  const std::string path = folder + "/quorlin-bench-" + std::to_string(getpid()) + ".qbk";
  const quorlin::Result<quorlin::Backup> backup = FullTwoPortBackup(path);
  if (!backup) {
    state.SkipWithError(backup.failure().text.c_str());
    return;
  }
  quorlin::adapter::SimProcess sim;
  std::string busString = "sim";
  if (link != Link::kInProcess) {
    const std::vector<std::string> args = link == Link::kPrologixTcp
                                              ? std::vector<std::string>{"--tcp", "127.0.0.1:0"}
                                              : std::vector<std::string>{"--vxi11", "127.0.0.1:0", "--no-portmapper"};
    if (const quorlin::Result<void> started = sim.Start(args); !started) {
      state.SkipWithError(started.failure().text.c_str());
      return;
    }
    const std::string& at = sim.endpoint();
    busString = link == Link::kPrologixTcp ? "prologix-tcp:" + at : "vxi11:127.0.0.1,port=" + at.substr(at.rfind(':') + 1);
  }
  quorlin::Result<std::unique_ptr<quorlin::gpib::Bus>> bus = quorlin::MakeBus(busString);
  if (!bus) {
    state.SkipWithError(bus.failure().text.c_str());
    return;
  }
  bool failed = false;
  const quorlin::MessageSink sink = [&](quorlin::MessageKind kind, const std::string&, const std::string&) {
    failed = failed || kind == quorlin::MessageKind::kFailure;
  };
  quorlin::CNetworkAnalyzer analyzer(**bus, sink);
  quorlin::StateRestoreRequest restore;
  restore.path = path;
  restore.backup = *backup;
  // A save needs the calibration on the analyzer: the first restore puts it there.
  if (quorlin::RestoreAnalyzerState(analyzer, restore, sink).result != quorlin::StateRestoreResult::kRestored) {
    state.SkipWithError("the first restore failed");
    return;
  }
  quorlin::StateSaveRequest save;
  save.path = path;
  for (auto _ : state) {
    const bool done = direction == Direction::kSave
                          ? quorlin::SaveAnalyzerState(analyzer, save, sink).result == quorlin::StateSaveResult::kWritten
                          : quorlin::RestoreAnalyzerState(analyzer, restore, sink).result ==
                                quorlin::StateRestoreResult::kRestored;
    if (!done || failed) {
      state.SkipWithError("the transfer failed");
      break;
    }
  }
  std::filesystem::remove(path);
  const double bytes = static_cast<double>(backup->learnString.size() + 12 * (4 + 8 * quorlin::kMaxPoints));
  state.counters["bytes"] = bytes;
  state.counters["gpib_floor_ms"] = bytes / 1e6 * 1e3;
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * bytes));
}

void BM_BackupSavePrologixTcp(benchmark::State& s) { Backup(s, Link::kPrologixTcp, Direction::kSave); }
void BM_BackupRestorePrologixTcp(benchmark::State& s) { Backup(s, Link::kPrologixTcp, Direction::kRestore); }
void BM_BackupSaveVxi11(benchmark::State& s) { Backup(s, Link::kVxi11, Direction::kSave); }
void BM_BackupRestoreVxi11(benchmark::State& s) { Backup(s, Link::kVxi11, Direction::kRestore); }
void BM_BackupSaveInProcessSim(benchmark::State& s) { Backup(s, Link::kInProcess, Direction::kSave); }
void BM_BackupRestoreInProcessSim(benchmark::State& s) { Backup(s, Link::kInProcess, Direction::kRestore); }

}  // namespace

BENCHMARK(BM_BackupSavePrologixTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackupRestorePrologixTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackupSaveVxi11)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackupRestoreVxi11)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackupSaveInProcessSim)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackupRestoreInProcessSim)->Unit(benchmark::kMillisecond)->UseRealTime();
