/*
 * Words a failed call from the most specific source to the least: the bus's cause, a timeout, a
 * missing listener, a refused address, then the bare error code. The overloads that take a timeout
 * code turn it into a duration and share the wording of the others. The status is read from the
 * bus, so this must run before another call replaces it.
 */
#include "gpib/failure_cause.h"

#include "gpib/system_text.h"
#include "gpib/timeout.h"

namespace quorlin::gpib {

std::string TimeoutText(int timeoutCode) {
  const auto duration = TimeoutDuration(timeoutCode);
  if (!duration) return {};
  return TimeoutText(*duration);
}

std::string TimeoutText(std::chrono::microseconds timeout) {
  const long long us = timeout.count();
  // Rounded up: the text never claims a shorter wait than was allowed.
  if (us >= 1'000'000) return std::to_string((us + 999'999) / 1'000'000) + " s";
  // 1,500 us becomes "2 ms", as 2,499 / 1,000 is cut to 2.
  if (us >= 1'000) return std::to_string((us + 999) / 1'000) + " ms";
  return std::to_string(us) + " us";
}

std::string DescribeFailure(const Bus& bus, BusCall call, int address, int timeoutCode) {
  return DescribeFailure(bus, call, address, TimeoutDuration(timeoutCode));
}

std::string DescribeFailure(const Bus& bus, BusCall call, int address,
                            std::optional<std::chrono::microseconds> timeout) {
  if (!bus.cause().empty()) return bus.cause();
  const BusStatus& status = bus.status();
  const std::string at = "address " + std::to_string(address);
  // Tested before the error code, so that a timeout is worded as a wait whatever iberr says.
  if ((status.ibsta & TIMO) != 0) {
    // Without a limit, or with an unknown code, the "within" part is left out and the sentence
    // still reads whole.
    const std::string limit = timeout ? TimeoutText(*timeout) : std::string();
    const std::string within = limit.empty() ? std::string() : " within " + limit;
    if (call == BusCall::kWrite) return at + " took no data" + within;
    return "no answer" + within + " from " + at;
  }
  if (status.iberr == ENOL) return "nothing listens at " + at;
  if (status.iberr == EARG && call == BusCall::kOpen)
    return at + " was refused (EARG): primary addresses lie in 0 to 30";
  return DescribeError(status);
}

std::string DescribeError(const BusStatus& status) {
  std::string text = ErrorCodeName(status.iberr);
  // For these two codes the count holds an errno. With a count of 0 there is none to word, and the
  // code's general meaning is used.
  if ((status.iberr == EDVR || status.iberr == EFSO) && status.ibcntl > 0)
    return text + ": " + SystemErrorText(static_cast<int>(status.ibcntl));
  if (const std::string_view meaning = ErrorCodeMeaning(status.iberr); !meaning.empty())
    text += ": " + std::string(meaning);
  return text;
}

}  // namespace quorlin::gpib
