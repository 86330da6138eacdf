#pragma once
// The "sim" backend: one simulated analyzer at primary address 16 on board 0,
// descriptors handed out from 16 upward as linux-gpib does. Timeouts cost
// simulated time only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "gpib/bus.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::gpib {

class SimBus : public Bus {
 public:
  // Options: seed=N; timeout=CMD, garbage=CMD, nan=CMD, huge=CMD, short=CMD,
  // nonfinite=CMD, vanish=CMD (a fault on every CMD, e.g. timeout=IDN?);
  // points=N (the analyzer reports N points whatever it holds); nolistener.
  static constexpr std::string_view kUsage =
      "sim[:seed=N,points=N,nolistener,timeout|garbage|nan|huge|short|nonfinite|vanish=CMD]";
  static std::unique_ptr<Bus> FromArguments(std::string_view rest, std::string& error);

  explicit SimBus(std::uint64_t seed = 1);

  int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) override;
  int ibconfig(int ud, int option, int value) override;
  int ibwrt(int ud, const void* data, long count) override;
  int ibrd(int ud, void* buffer, long count) override;
  int ibloc(int ud) override;
  int ibonl(int ud, int online) override;

  sim::SimulatedAnalyzer& analyzer() { return analyzer_; }

 private:
  struct Device {
    int pad = 0;
    int sad = 0;
    int timeoutCode = 0;
  };
  Device* Find(int ud);
  std::chrono::microseconds TimeoutOf(const Device& d) const;

  sim::SimulatedAnalyzer analyzer_;
  std::map<int, Device> devices_;
  int nextDescriptor_ = 16;
};

}  // namespace quorlin::gpib
