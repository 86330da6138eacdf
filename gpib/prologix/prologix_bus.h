#pragma once
// The "prologix" and "prologix-tcp" backends: a Prologix-compatible GPIB
// adapter (Prologix GPIB-USB or GPIB-ETHERNET, AR488) in controller mode,
// over a serial port or TCP. The adapter is opened and set up on the first
// ibdev: "++mode 1", "++auto 0", "++eoi 0", "++eos 3", "++eot_enable 1",
// "++eot_char 4", "++read_tmo_ms 3000". So the adapter adds nothing to what
// is written, and after each read it sends ASCII EOT (4), a byte the
// analyzer's text replies never hold, behind the device's data.
//
// The adapter reports no missing listener and nothing in-band on a
// timeout: a write to an empty address succeeds, and reading from it times
// out on the host's own deadline. Descriptors count from 16 as linux-gpib's
// do; descriptor 0 is the board and only ibloc accepts it (doing nothing).
//
// An adapter may still be passing on a reply nobody waits for: one an
// earlier program left mid-read, or ours after a stop or a deadline. A
// "++" line ends a read in progress on AR488s (a Prologix finishes it on its
// own, at EOI or its gap timeout), so the set-up lines, or "++auto 0" after
// a stop, go first, and what arrives until the link has been quiet for the
// drain time is thrown away before the next command.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "gpib/byte_stream.h"
#include "gpib/descriptor_bus.h"

namespace quorlin::gpib {

struct PrologixConfig {
  static constexpr int kDefaultBaud = 115200;
  static constexpr int kDefaultResetWaitMs = 2000;
  static constexpr int kDefaultPort = 1234;
  // Serial waits longer than the 16 ms latency timers of USB-serial chips.
  static constexpr int kSerialSettleMs = 20;
  static constexpr int kTcpSettleMs = 3;
  // Longer than any pause inside a reply in transit: bytes move at bus
  // speed, and a USB-serial chip holds them back 16 ms at most.
  static constexpr int kDrainQuietMs = 100;

  enum class Transport { kSerial, kTcp } transport = Transport::kTcp;
  std::string device;       // serial: the port's path
  int baud = kDefaultBaud;
  int resetWaitMs = kDefaultResetWaitMs;  // serial: a pause after opening, for boards that reset then
  std::string host;         // tcp
  int port = kDefaultPort;
  // Quiet time after an EOT byte that ends a read. The data may hold the
  // byte itself (a FORM5 block), so only a pause after it ends the read,
  // unless a complete "#A" header gave the length it ends at.
  int settleMs = kTcpSettleMs;
  std::optional<int> deadlineMs;  // replaces every descriptor's timeout (tests)
  int drainQuietMs = kDrainQuietMs;  // the quiet that shows a leftover reply has ended
};

class PrologixBus : public DescriptorBus {
 public:
  static constexpr std::string_view kSerialUsage =
      "prologix:DEVICE[,baud=N,reset_wait_ms=N,settle_ms=N,deadline_ms=N]";
  static constexpr std::string_view kTcpUsage = "prologix-tcp:HOST[:PORT][,settle_ms=N,deadline_ms=N]";
  static Result<std::unique_ptr<Bus>> FromSerialArguments(std::string_view rest);
  static Result<std::unique_ptr<Bus>> FromTcpArguments(std::string_view rest);
  // The reason as the failure's text when refused. In prologix_options.cpp.
  static Result<PrologixConfig> ParseSerial(std::string_view rest);
  static Result<PrologixConfig> ParseTcp(std::string_view rest);

  static constexpr char kEotChar = 4;
  static constexpr int kReadGapMs = 3000;  // the most Prologix accepts
  // How long past its gap limit an adapter that sent nothing is taken to
  // have given up the read; "++read eoi" then goes out again. Longer than a
  // USB-serial chip's latency, so a reply just begun is never cut (a "++"
  // line ends an AR488's read).
  static constexpr int kRearmSlackMs = 1000;

  // Opens the stream; errno in error on failure. The deadline bounds a connect.
  using Connector = std::function<std::unique_ptr<ByteStream>(std::optional<SteadyTime> deadline, int& error)>;

  explicit PrologixBus(PrologixConfig config);
  PrologixBus(PrologixConfig config, Connector connect);
  // The TCP connector reports into the object.
  PrologixBus(const PrologixBus&) = delete;
  PrologixBus& operator=(const PrologixBus&) = delete;

  // ibdev opens and sets up the adapter when needed, then drains what it
  // still sends: ERR|EDVR with errno as count and a cause naming the device
  // or host when that fails (EBUSY: it went on sending until the deadline).
  // ibconfig's IbcTMO changes the read and write deadline; the
  // end-of-string options are kept but reads end on EOI only.
  //
  // ibwrt: "++addr" first when another device was addressed, "++eoi" when the
  // descriptor's EOI setting differs from the adapter's, then the data as
  // one escaped line. TIMO (EABO) when the stream takes nothing before the
  // deadline; ERR|EDVR with errno when the connection is lost.
  //
  // ibrd: "++read eoi" (again whenever the adapter's gap limit passed with
  // nothing sent, so a reply may wait for sweeps for the whole deadline),
  // then the bytes as they arrive. Ends when an EOT byte is
  // followed by the settle time of quiet (END; the EOT is dropped), at once
  // when the EOT comes right after the block a complete "#A" header
  // announces (see BlockEnd), at count (END clear; the next ibrd goes on
  // with the rest, anything else discards it), or at the deadline
  // (ERR|TIMO, EABO). ERR|EDVR with errno when the connection is lost;
  // every later call but ibdev fails so too.
  //
  // Before its first byte, every call ends what a stopped or timed-out
  // read left coming; when the adapter goes on sending until the call's
  // deadline, the call fails ERR|TIMO with EABO and says so.
  //
  // ibloc: "++loc".
  // A stop wakes any wait on the link; the call then fails with ERR|EABO.
  bool WakeOnStop(const StopSignal* stop) override;

  bool detectsMissingListener() const override { return false; }

  const PrologixConfig& config() const { return config_; }

 private:
  bool Opening(int ud, const Device& d) override;
  int Write(int ud, Device& d, std::string_view bytes) override;
  int Read(int ud, Device& d, char* buffer, std::size_t count) override;
  int GoToLocal(int ud, Device& d) override;
  std::optional<SteadyTime> DeadlineOf(const Device& d) const;
  // False with errno in error and the words for it in cause.
  bool Open(const Device& d, int& error, std::string& cause);
  // The serial device, or host:port.
  std::string Where() const;
  // Prefixes "++addr" (and "++eoi") lines when the device changes.
  void AddressLines(const Device& d, std::string& out);
  // Sends out; on failure reports and returns false.
  bool Send(const std::string& out, std::optional<SteadyTime> deadline, std::size_t& sent);
  // Reads what arrives, from the read-ahead byte first.
  StreamResult Take(char* out, std::size_t max, std::optional<SteadyTime> deadline);
  // Throws away the rest of a reply cut at a count, or ends and drains an
  // abandoned one. False after reporting the call's failure.
  bool ClearLeftovers(std::optional<SteadyTime> deadline);
  // The rest of a reply cut at a count, up to its EOT and quiet; false when the stream failed.
  bool FinishRestOfReply(int& error);
  // What arrives until the link is quiet for the drain time: timedOut when
  // it still came at the deadline.
  StreamResult DrainUntilQuiet(ByteStream& stream, std::optional<SteadyTime> deadline);
  void DiscardWaiting();
  int Lost(int error);
  // ERR|EDVR with the reason the link went, for calls made without one.
  int NotConnected();
  // A "++" line that could not be sent: ERR|TIMO, or the lost link's EDVR.
  int ControlLineFailed();
  // ibrd with count bytes in the buffer and no EOT among them; closedText:
  // they are a whole reply of text up to its LF, so an EOT next is the end.
  int FullBuffer(int ud, long count, std::optional<SteadyTime> deadline, bool closedText);
  // ERR|EABO with count: TIMO too unless a stop cut the call short.
  int Aborted(long count);

  PrologixConfig config_;
  Connector connect_;
  std::unique_ptr<ByteStream> stream_;
  std::string resolverError_;  // the resolver's words when the last connect found no address
  int lostError_ = 0;  // errno of a lost connection; 0 when it was never lost
  std::string lostCause_;
  std::optional<std::pair<int, int>> addressed_;
  bool adapterEoi_ = false;
  std::string readAhead_;
  std::optional<int> pendingUd_;  // whose reply was cut at its count: its next ibrd goes on with it
  bool abandoned_ = false;         // a read stopped or timed out while its reply still came
  const StopSignal* stop_ = nullptr;
};

}  // namespace quorlin::gpib
