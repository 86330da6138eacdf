#pragma once
// A decorator that logs every bus call as one line and forwards the wrapped
// bus's results and status unchanged:
//   ibwrt(ud=16, "IDN?;", 5) -> ibsta=0x0100 <CMPL> iberr=- ibcntl=5
//   ibrd(ud=16, 100) -> ibsta=0x2100 <END|CMPL> iberr=- ibcntl=3 "42\n"
// Data is shown escaped (\n \r \t \\ \" \x1b ...) and cut after kShownBytes
// bytes with "..." after the closing quote; reads show the bytes received,
// except after a failure other than a timeout, whose count is no byte count.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "gpib/bus.h"

namespace quorlin::gpib {

class TraceBus : public Bus {
 public:
  using LineSink = std::function<void(const std::string& line)>;
  static constexpr std::size_t kShownBytes = 40;

  TraceBus(Bus& inner, LineSink sink);

  int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) override;
  int ibconfig(int ud, int option, int value) override;
  int ibwrt(int ud, const void* data, long count) override;
  int ibrd(int ud, void* buffer, long count) override;
  int ibloc(int ud) override;
  int ibonl(int ud, int online) override;
  // "SetTimeout(ud=16, 131 s) -> ... waits 300 s": what the transport keeps.
  int SetTimeout(int ud, std::chrono::microseconds limit) override;
  std::chrono::microseconds TimeoutKept(std::chrono::microseconds limit) const override {
    return inner_.TimeoutKept(limit);
  }
  bool detectsMissingListener() const override { return inner_.detectsMissingListener(); }
  bool addressSelectsDevice() const override { return inner_.addressSelectsDevice(); }
  bool WakeOnStop(const StopSignal* stop) override { return inner_.WakeOnStop(stop); }

 private:
  // Copies the inner status, sends "call -> result" and returns the inner ibsta.
  int Finish(std::string call, std::string_view result_prefix = {}, std::string_view suffix = {});

  Bus& inner_;
  LineSink sink_;
};

// "\"DEBU ON;\"" with escapes, cut after max bytes (then "..." follows the quote).
std::string QuotedBytes(const void* data, std::size_t count, std::size_t max = TraceBus::kShownBytes,
                        char quote = '"');

}  // namespace quorlin::gpib
