// The simulated adapter's read path fed arbitrary host bytes, in pieces the
// input itself chooses; and the escaping round trip: any data, escaped by the
// host side, must come out of the adapter's parser unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gpib/prologix/prologix_protocol.h"
#include "adapter/prologix_adapter.h"
#include "simulator/simulated_analyzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t piece = 1 + data[0] % 64;

  quorlin::sim::SimulatedAnalyzer analyzer(1);
  quorlin::adapter::PrologixAdapter adapter(analyzer);
  std::string out;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    adapter.Receive(input.substr(at, piece), out);
    if (out.size() > (1u << 20)) out.clear();
  }

  namespace prologix = quorlin::gpib::prologix;
  prologix::LineParser parser;
  std::vector<prologix::Line> lines;
  const std::string wire = prologix::DataLine(input);
  for (std::size_t at = 0; at < wire.size(); at += piece) parser.Feed(std::string_view(wire).substr(at, piece), lines);
  std::string back;
  for (const prologix::Line& line : lines) {
    if (line.command || line.text.size() > prologix::kMaxLineBytes) std::abort();
    back += line.text;
  }
  if (back != input || parser.Partial()) std::abort();
  return 0;
}
