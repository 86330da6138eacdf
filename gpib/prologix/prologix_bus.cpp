#include "gpib/prologix/prologix_bus.h"

#include <charconv>
#include <cstring>
#include <thread>

#include "base/system_errors.h"
#include "gpib/prologix/prologix_protocol.h"
#include "gpib/system_text.h"
#include "gpib/stop_signal.h"
#include "gpib/timeout.h"

namespace quorlin::gpib {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;


void AppendInt(std::string& out, int value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

std::string SetupLines() {
  std::string out;
  for (const char* line : {"++mode 1", "++auto 0", "++eoi 0", "++eos 3", "++eot_enable 1"})
    prologix::AppendCommandLine(out, line);
  std::string eot = "++eot_char ";
  AppendInt(eot, PrologixBus::kEotChar);
  prologix::AppendCommandLine(out, eot);
  std::string tmo = "++read_tmo_ms ";
  AppendInt(tmo, PrologixBus::kReadGapMs);
  prologix::AppendCommandLine(out, tmo);
  return out;
}

// The data bytes whose escaped form lies wholly in the first sent bytes of a
// line that follows prefix bytes of commands.
long DataBytesSent(std::string_view data, std::size_t prefix, std::size_t sent) {
  if (sent <= prefix) return 0;
  std::size_t budget = sent - prefix;
  long n = 0;
  for (const char c : data) {
    const std::size_t cost = prologix::IsReserved(c) ? 2 : 1;
    if (budget < cost) break;
    budget -= cost;
    ++n;
  }
  return n;
}

// A reply ends when an EOT byte is followed by the settle time of quiet.
// The next wait of such a read: the settle time's end once an EOT came last
// and that is no later than the deadline (settling then tells so), else
// the deadline.
std::optional<SteadyTime> QuietWait(bool lastEot, std::optional<SteadyTime> deadline, milliseconds settle,
                                    bool& settling) {
  settling = false;
  if (!lastEot) return deadline;
  const SteadyTime settleEnd = Clock::now() + settle;
  if (deadline && *deadline < settleEnd) return deadline;
  settling = true;
  return settleEnd;
}

// Waits out wait unless a stop comes first; true for the stop.
bool PauseUnlessStopped(const StopSignal* stop, milliseconds wait) {
  if (stop == nullptr) {
    std::this_thread::sleep_for(wait);
    return false;
  }
  return !stop->WaitUntil(Clock::now() + wait);
}

}  // namespace

PrologixBus::PrologixBus(PrologixConfig config) : config_(std::move(config)) {
  const PrologixConfig& c = config_;
  if (c.transport == PrologixConfig::Transport::kSerial) {
    connect_ = [this, device = c.device, baud = c.baud, wait = c.resetWaitMs](std::optional<SteadyTime>, int& error) {
      auto stream = OpenSerialPort(device, baud, error);
      // The board's reset pause is a wait like any other: a stop ends it, and the open.
      if (stream && wait > 0 && PauseUnlessStopped(stop_, milliseconds(wait))) {
        error = kErrorCancelled;
        return std::unique_ptr<ByteStream>();
      }
      return stream;
    };
  } else {
    connect_ = [this, host = c.host, port = c.port](std::optional<SteadyTime> deadline, int& error) {
      return ConnectTcp(host, port, deadline, error, resolverError_);
    };
  }
}

PrologixBus::PrologixBus(PrologixConfig config, Connector connect)
    : config_(std::move(config)), connect_(std::move(connect)) {}

std::optional<SteadyTime> PrologixBus::DeadlineOf(const Device& d) const {
  // A wait raised for sweeps (SetTimeout) outlasts the tests' fixed deadline.
  if (config_.deadlineMs && !d.exactTimeout) return Clock::now() + milliseconds(*config_.deadlineMs);
  const auto duration = d.Timeout();
  if (!duration) return std::nullopt;  // TNONE: wait as long as it takes
  return Clock::now() + *duration;
}

std::string PrologixBus::Where() const {
  if (config_.transport == PrologixConfig::Transport::kSerial) return config_.device;
  const bool v6 = config_.host.find(':') != std::string::npos;
  return (v6 ? "[" + config_.host + "]" : config_.host) + ":" + std::to_string(config_.port);
}

int PrologixBus::NotConnected() {
  if (lostError_ != 0) return SetStatus(ERR, EDVR, lostError_, lostCause_);
  return SetStatus(ERR, EDVR, kErrorNotConnected, Where() + ": not connected");
}

int PrologixBus::ControlLineFailed() {
  if (!stream_) return status().ibsta;  // Send has reported the lost link
  // Half a line may be in the adapter: address it afresh next time.
  addressed_.reset();
  return Aborted(0);
}

int PrologixBus::Aborted(long count) {
  const bool stopped = stop_ != nullptr && stop_->requested();
  return SetStatus(stopped ? ERR : ERR | TIMO, EABO, count);
}

bool PrologixBus::WakeOnStop(const StopSignal* stop) {
  stop_ = stop;
  if (stream_) stream_->WatchStop(stop);
  return true;
}

int PrologixBus::Lost(int error) {
  stream_.reset();
  readAhead_.clear();
  addressed_.reset();
  pendingUd_.reset();
  abandoned_ = false;
  lostError_ = error != 0 ? error : kErrorIo;
  lostCause_ = Where() + ": connection lost: " +
               (lostError_ == kErrorConnectionReset ? "the adapter closed it" : SystemErrorText(lostError_));
  return SetStatus(ERR, EDVR, lostError_, lostCause_);
}

bool PrologixBus::Open(const Device& d, int& error, std::string& cause) {
  if (stream_) return true;
  resolverError_.clear();
  std::unique_ptr<ByteStream> stream = connect_(DeadlineOf(d), error);
  if (!stream) {
    if (error == 0) error = kErrorIo;
    cause = Where() + ": " + (resolverError_.empty() ? SystemErrorText(error) : resolverError_);
    return false;
  }
  stream->WatchStop(stop_);
  const std::string setup = SetupLines();
  const StreamResult r = stream->Write(setup, DeadlineOf(d));
  if (r.bytes != setup.size()) {
    error = r.error != 0 ? r.error : r.stopped ? kErrorCancelled : kErrorTimedOut;
    cause = Where() + ": the adapter took no set-up commands: " + SystemErrorText(error);
    return false;
  }
  // What a board printed as it started up, or the rest of a reply an
  // earlier program left, is no reply of ours; the set-up's "++" lines have
  // ended an AR488's read in progress.
  const StreamResult drained = DrainUntilQuiet(*stream, DeadlineOf(d));
  if (drained.error != 0 || drained.stopped || drained.timedOut) {
    error = drained.error != 0 ? drained.error : drained.stopped ? kErrorCancelled : kErrorBusy;
    cause = Where() + (drained.timedOut ? ": the adapter went on sending what an earlier program asked for"
                                        : ": " + SystemErrorText(error));
    return false;
  }
  stream_ = std::move(stream);
  lostError_ = 0;
  adapterEoi_ = false;
  addressed_.reset();
  readAhead_.clear();
  pendingUd_.reset();
  abandoned_ = false;
  return true;
}

StreamResult PrologixBus::DrainUntilQuiet(ByteStream& stream, std::optional<SteadyTime> deadline) {
  readAhead_.clear();
  const milliseconds quiet(config_.drainQuietMs);
  char scratch[4096];
  for (;;) {
    SteadyTime wait = Clock::now() + quiet;
    const bool last = deadline && *deadline <= wait;
    if (last) wait = *deadline;
    StreamResult r = stream.Read(scratch, sizeof scratch, wait);
    if (r.bytes > 0) {
      if (deadline && Clock::now() >= *deadline) return {0, true, false, 0};
      continue;
    }
    // Quiet for the whole drain time, or the deadline met it still sending.
    r.timedOut = r.timedOut && last;
    return r;
  }
}

bool PrologixBus::Opening(int /*ud*/, const Device& d) {
  int error = 0;
  std::string cause;
  if (Open(d, error, cause)) return true;
  if (error == kErrorCancelled && stop_ != nullptr && stop_->requested())
    SetStatus(ERR, EABO, 0, "stopped on request");
  else
    SetStatus(ERR, EDVR, error, std::move(cause));
  return false;
}

void PrologixBus::AddressLines(const Device& d, std::string& out) {
  const std::pair<int, int> address{d.pad, d.sad};
  if (addressed_ != address) {
    std::string line = "++addr ";
    AppendInt(line, d.pad);
    if (d.sad != 0) {
      line += ' ';
      AppendInt(line, d.sad);
    }
    prologix::AppendCommandLine(out, line);
    addressed_ = address;
  }
}

StreamResult PrologixBus::Take(char* out, std::size_t max, std::optional<SteadyTime> deadline) {
  if (!readAhead_.empty() && max > 0) {
    const std::size_t n = std::min(max, readAhead_.size());
    std::memcpy(out, readAhead_.data(), n);
    readAhead_.erase(0, n);
    return {n, false, 0};
  }
  return stream_->Read(out, max, deadline);
}

bool PrologixBus::FinishRestOfReply(int& error) {
  if (!pendingUd_) return true;
  const int ud = *pendingUd_;
  const Device* d = FindDevice(ud);
  pendingUd_.reset();
  const auto deadline = d != nullptr ? DeadlineOf(*d) : std::optional(Clock::now() + milliseconds(kReadGapMs));
  const milliseconds settle(config_.settleMs);
  bool lastEot = false;
  char scratch[4096];
  for (;;) {
    bool settling = false;
    const StreamResult r = Take(scratch, sizeof scratch, QuietWait(lastEot, deadline, settle, settling));
    if (r.bytes > 0) {
      lastEot = scratch[r.bytes - 1] == kEotChar;
      if (deadline && Clock::now() >= *deadline) {
        abandoned_ = true;  // an endless sender: ended and drained like an abandoned read
        return true;
      }
      continue;
    }
    if (r.error != 0) {
      error = r.error;
      return false;
    }
    // Cut short by a stop: the rest is ended and thrown away before the next job's first command.
    if (r.stopped) abandoned_ = true;
    return true;  // quiet after the EOT, or the deadline: nothing more to wait for
  }
}

bool PrologixBus::ClearLeftovers(std::optional<SteadyTime> deadline) {
  int error = 0;
  if (!FinishRestOfReply(error)) {
    Lost(error);
    return false;
  }
  // Under a stop only the go-to-local goes out (its own "++" line ends an
  // AR488's read); the drain waits for the next job.
  if (!abandoned_ || (stop_ != nullptr && stop_->requested())) return true;
  std::size_t sent = 0;
  if (!Send("++auto 0\n", deadline, sent)) {
    ControlLineFailed();
    return false;
  }
  const StreamResult r = DrainUntilQuiet(*stream_, deadline);
  if (r.error != 0) {
    Lost(r.error);
    return false;
  }
  if (r.stopped) {
    Aborted(0);
    return false;
  }
  if (r.timedOut) {
    SetStatus(ERR | TIMO, EABO, 0, Where() + ": the adapter went on sending a reply no call waits for");
    return false;
  }
  abandoned_ = false;
  return true;
}

void PrologixBus::DiscardWaiting() {
  readAhead_.clear();
  char scratch[4096];
  while (stream_->Read(scratch, sizeof scratch, Clock::now()).bytes > 0) {
  }
}

bool PrologixBus::Send(const std::string& out, std::optional<SteadyTime> deadline, std::size_t& sent) {
  const StreamResult r = stream_->Write(out, deadline);
  sent = r.bytes;
  if (r.error != 0) {
    Lost(r.error);
    return false;
  }
  return !r.timedOut;
}

int PrologixBus::Write(int /*ud*/, Device& d, std::string_view bytes) {
  if (!stream_) return NotConnected();
  if (!ClearLeftovers(DeadlineOf(d))) return status().ibsta;
  if (bytes.empty()) return SetStatus(CMPL, 0, 0);
  std::string out;
  AddressLines(d, out);
  if (d.sendEoi != adapterEoi_) {
    prologix::AppendCommandLine(out, d.sendEoi ? "++eoi 1" : "++eoi 0");
    adapterEoi_ = d.sendEoi;
  }
  const std::size_t prefix = out.size();
  prologix::AppendDataLine(out, bytes);
  std::size_t sent = 0;
  if (!Send(out, DeadlineOf(d), sent)) {
    if (!stream_) return status().ibsta;
    // Half a line is in the adapter: its state is unknown from here on.
    addressed_.reset();
    return Aborted(DataBytesSent(bytes, prefix, sent));
  }
  return SetStatus(CMPL, 0, static_cast<long>(bytes.size()));
}

int PrologixBus::Read(int ud, Device& d, char* buffer, std::size_t count) {
  if (!stream_) return NotConnected();
  if (count == 0) return SetStatus(CMPL, 0, 0);
  const std::optional<SteadyTime> deadline = DeadlineOf(d);
  const bool replyStarts = pendingUd_ != ud || abandoned_;
  if (replyStarts) {
    if (!ClearLeftovers(deadline)) return status().ibsta;
    DiscardWaiting();
    std::string out;
    AddressLines(d, out);
    prologix::AppendCommandLine(out, "++read eoi");
    std::size_t sent = 0;
    if (!Send(out, deadline, sent)) return ControlLineFailed();
  }
  pendingUd_.reset();

  char* const out = buffer;
  const std::size_t want = count;
  const milliseconds settle(config_.settleMs);
  std::size_t have = 0;
  bool lastEot = false;
  std::optional<std::size_t> block;  // the length a "#A" header at the reply's start gives
  std::size_t textUpTo = 0;          // the reply's first byte that is not text
  // Before the first byte the adapter gives up silently after its gap limit:
  // a reply that comes later (after a long sweep) is asked for again then.
  const milliseconds rearmAfter(kReadGapMs + kRearmSlackMs);
  SteadyTime rearmAt = Clock::now() + rearmAfter;
  for (;;) {
    bool settling = false;
    std::optional<SteadyTime> wait = QuietWait(lastEot, deadline, settle, settling);
    const bool rearming = replyStarts && have == 0 && (!wait || *wait > rearmAt);
    if (rearming) wait = rearmAt;
    StreamResult r;
    if (have < want) {
      r = Take(out + have, want - have, wait);
    } else {
      if (!lastEot) {
        const bool closedText = replyStarts && out[0] != '#' && textUpTo == have && out[have - 1] == '\n';
        return FullBuffer(ud, static_cast<long>(have), deadline, closedText);
      }
      // A full buffer ending in EOT: the adapter's, if nothing follows.
      char next = 0;
      r = Take(&next, 1, wait);
      if (r.bytes > 0) {
        readAhead_.insert(readAhead_.begin(), next);
        pendingUd_ = ud;
        return SetStatus(CMPL, 0, have);
      }
    }
    if (r.bytes > 0) {
      have += r.bytes;
      lastEot = out[have - 1] == kEotChar;
      // A reply that keeps trickling in still ends at the deadline: without
      // its end it is a timeout, never a completed read.
      if (have < want && deadline && Clock::now() >= *deadline) {
        abandoned_ = true;  // its rest is no answer to the next read
        return Aborted(static_cast<long>(have));
      }
      if (replyStarts && !block) block = prologix::BlockLength({out, have});
      while (textUpTo < have && prologix::IsReplyText(out[textUpTo])) ++textUpTo;
      // The adapter's EOT right after the block the header announced, or
      // after the LF that ends a reply of text (which never holds the EOT
      // byte), with nothing behind it yet, ends the read without the settle
      // time; a byte already behind it shows the EOT was data.
      const bool blockEnded = block && have == *block + 1;
      const bool textEnded = replyStarts && !block && out[0] != '#' && textUpTo == have - 1 && have >= 2 &&
                             out[have - 2] == '\n';
      if (lastEot && (blockEnded || textEnded) && have < want) {
        const StreamResult behind = Take(out + have, want - have, Clock::now());
        if (behind.error != 0) return Lost(behind.error);
        if (behind.bytes == 0) return SetStatus(CMPL | END, 0, static_cast<long>(have - 1));
        have += behind.bytes;
        lastEot = out[have - 1] == kEotChar;
      }
      continue;
    }
    if (r.error != 0) {
      Lost(r.error);
      return status().ibsta;
    }
    if (r.stopped) {
      abandoned_ = true;  // the rest of the reply may still come
      return Aborted(static_cast<long>(have));
    }
    if (rearming) {
      std::string again;
      prologix::AppendCommandLine(again, "++read eoi");
      std::size_t sent = 0;
      if (!Send(again, deadline, sent)) return ControlLineFailed();
      rearmAt = Clock::now() + rearmAfter;
      continue;
    }
    if (settling) return SetStatus(CMPL | END, 0, static_cast<long>(have - 1));
    return Aborted(static_cast<long>(have));
  }
}

int PrologixBus::FullBuffer(int ud, long count, std::optional<SteadyTime> deadline, bool closedText) {
  // The buffer is full: when the adapter's EOT and then quiet come next, the
  // reply ended exactly there (END), as a GPIB read of its exact length
  // ends; anything else is more of the reply, kept for the next ibrd.
  pendingUd_ = ud;
  char next[2] = {};
  const StreamResult first = Take(&next[0], 1, deadline);
  if (first.error != 0) return Lost(first.error);
  if (first.bytes == 0 || next[0] != kEotChar) {
    readAhead_.insert(0, next, first.bytes);
    return SetStatus(CMPL, 0, count);
  }
  bool settling = false;
  const std::optional<SteadyTime> quiet =
      closedText ? Clock::now() : QuietWait(true, deadline, milliseconds(config_.settleMs), settling);
  settling = settling || closedText;
  const StreamResult after = Take(&next[1], 1, quiet);
  if (after.error != 0) return Lost(after.error);
  if (after.bytes == 0 && settling && !after.stopped) {
    pendingUd_.reset();
    return SetStatus(CMPL | END, 0, count);
  }
  readAhead_.insert(0, next, 1 + after.bytes);
  return SetStatus(CMPL, 0, count);
}

int PrologixBus::GoToLocal(int /*ud*/, Device& d) {
  if (!stream_) return NotConnected();
  if (!ClearLeftovers(DeadlineOf(d))) return status().ibsta;
  std::string out;
  AddressLines(d, out);
  prologix::AppendCommandLine(out, "++loc");
  std::size_t sent = 0;
  if (!Send(out, DeadlineOf(d), sent)) return ControlLineFailed();
  return SetStatus(CMPL, 0, 0);
}

}  // namespace quorlin::gpib
