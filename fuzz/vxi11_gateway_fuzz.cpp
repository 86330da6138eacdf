// quorlin-sim's gateway fed arbitrary call records, as a client on the
// network could send them: the RPC call header, the XDR arguments of every
// procedure and the gateway behind them. The input is a sequence of records,
// each a 2-byte length (least significant byte first) and that many bytes;
// all come on one connection, whose client is gone whenever a call would
// wait, and nothing connects back for an interrupt channel.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adapter/rpc_server.h"
#include "adapter/vxi11_gateway.h"
#include "adapter/vxi11_procedures.h"
#include "simulator/simulated_analyzer.h"
#include "vxi11_rpc.h"

namespace {

class GoneWaiter final : public quorlin::adapter::CallWaiter {
 public:
  bool Wait(std::unique_lock<std::mutex>&, quorlin::adapter::SteadyTime) override { return false; }
  void Wake() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorlin::adapter;
  quorlin::sim::SimulatedAnalyzer analyzer(1);
  Vxi11Gateway gateway(analyzer, {true});
  InterruptChannels channels([](const std::string&, int) { return -1; });
  const RpcServer::Program core{DEVICE_CORE, DEVICE_CORE_VERSION, 1 << 16,
                                [&](const RpcCall& call) { return ServeCoreCall(gateway, channels, 1234, call); }, {}};
  const RpcServer::Program abort{DEVICE_ASYNC, DEVICE_ASYNC_VERSION, 1024,
                                 [&](const RpcCall& call) { return ServeAbortCall(gateway, call); }, {}};
  GoneWaiter waiter;
  const RpcCall on{1, 0, {}, {}, &waiter};
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; at + 2 <= input.size();) {
    const std::size_t length = static_cast<unsigned char>(input[at]) | static_cast<unsigned char>(input[at + 1]) << 8;
    const std::string_view record = input.substr(at + 2, length);
    at += 2 + record.size();
    // An odd length goes to the abort channel, so both are reached.
    const auto reply = AnswerRecord((length & 1) != 0 ? abort : core, on, record);
    if (reply && reply->size() > Vxi11Gateway::kMaxRecvSize + 4096) std::abort();
  }
  gateway.ConnectionClosed(1);
  if (gateway.links() != 0) std::abort();
  return 0;
}
