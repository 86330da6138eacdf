#pragma once
// A VXI-11 gateway played by a script on the far end of a socket pair: it
// reads each ONC RPC call record, hands it to the script and sends back
// what the script says, byte for byte, or nothing, or part of it and then
// hangs up, or the reply a byte at a time, or empty record fragments that
// never reach the reply. Links are created and destroyed without asking
// the script.

#include <rpc/rpc.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gpib/vxi11/vxi11_bus.h"
#include "vxi11_rpc.h"

namespace quorlin::test {

struct RpcCall {
  unsigned xid = 0;
  int procedure = 0;
  std::string args;  // XDR
};

struct GatewayAnswer {
  enum class Kind { kReply, kSilence, kCutAndClose, kTrickle, kEmptyFragments, kRaw } kind = Kind::kReply;
  std::string result;    // XDR of the procedure's result; kRaw: the bytes sent, record marks and all
  std::size_t keep = 0;  // kCutAndClose: bytes of the reply record sent before hanging up
  int delayMs = 0;       // before the reply starts; kTrickle: before each byte; kEmptyFragments: between them
};

// Empty fragments are sent for this long at most, so that a host without a
// deadline of its own shows as slow rather than hanging its test.
constexpr int kEmptyFragmentsForMs = 8000;

// XDR of one value with the generated encoder.
template <typename T>
std::string EncodeXdr(bool_t (*encoder)(XDR*, T*), T value) {
  std::string out(1 << 21, '\0');
  XDR x;
  xdrmem_create(&x, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
  if (!encoder(&x, &value)) return {};
  out.resize(xdr_getpos(&x));
  return out;
}

// A call's arguments decoded with the generated decoder (freed by the caller's xdr_free).
template <typename T>
bool DecodeXdr(bool_t (*decoder)(XDR*, T*), const std::string& bytes, T& value) {
  XDR x;
  xdrmem_create(&x, const_cast<char*>(bytes.data()), static_cast<u_int>(bytes.size()), XDR_DECODE);
  return decoder(&x, &value);
}

std::string ReadReply(int error, int reason, const std::string& data);
std::string WriteReply(int error, unsigned size);
std::string ErrorReply(int error);

class ScriptedGateway {
 public:
  // Answers every call but create_link and destroy_link; nullopt: the default.
  using Script = std::function<std::optional<GatewayAnswer>(const RpcCall&)>;

  explicit ScriptedGateway(Script script, unsigned maxRecvSize = 1024, int linkError = 0);
  ~ScriptedGateway();

  // Hands out the client end once; later connects fail with ECONNREFUSED.
  gpib::Vxi11Bus::Connector Connector();
  // Closes the gateway's end of the connection, as a gateway that reboots.
  void HangUp();
  std::vector<RpcCall> Calls();
  std::vector<Device_ReadParms> ReadCalls();
  std::vector<Device_WriteParms> WriteCalls();  // data freed; flags and sizes kept
  std::vector<std::string> Written();           // the data of each write

 private:
  void Run();
  bool ReadRecord(std::string& record);
  bool Send(const std::string& bytes);  // false once the host has gone

  Script script_;
  unsigned maxRecvSize_;
  int linkError_;
  int fd_ = -1;
  int client_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hangUp_{false};
  std::mutex mutex_;
  std::vector<RpcCall> calls_;
  std::thread thread_;
};

}  // namespace quorlin::test
