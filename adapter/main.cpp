// quorlin-sim: the simulated analyzer (address 16) behind a Prologix-
// compatible adapter, on a pseudo-terminal or a loopback TCP port, or behind
// a VXI-11 gateway. It prints the endpoint to connect to on its first line
// and serves until SIGTERM or SIGINT (or, with --exit-on-stdin-close, until
// stdin closes).

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/sim_server.h"
#include "base/program_arguments.h"
#include "base/write_errors.h"

namespace {

using quorlin::adapter::Fail;
using quorlin::adapter::ServeRequest;

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: quorlin-sim %.*s", static_cast<int>(quorlin::adapter::kModeUsage.size()),
               quorlin::adapter::kModeUsage.data());
  std::fputs(
      "  --exit-on-stdin-close  end when standard input closes\n"
      "  --version   show the version\n"
      "  --options   the options of the sim bus, comma-separated, e.g. seed=1,sweep_s=2,timescale=20:\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  quorlin::IgnoreWriteSignals();
  const std::vector<std::string> args = quorlin::ProgramArguments(argc, argv);
  ServeRequest request;
  request.mode = quorlin::adapter::kDefaultMode;
  std::string options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--pty") {
      request.mode = ServeRequest::Mode::kPty;
    } else if ((a == "--tcp" || a == "--vxi11") && i + 1 < args.size()) {
      request.mode = a == "--tcp" ? ServeRequest::Mode::kTcp : ServeRequest::Mode::kVxi11;
      request.where = args[++i];
    } else if (a == "--options" && i + 1 < args.size()) {
      options = args[++i];
    } else if (a == "--no-portmapper") {
      request.registering = false;
    } else if (a == "--instant-timeouts") {
      request.instantTimeouts = true;
    } else if (a == "--real-timeouts") {
      request.instantTimeouts = false;
    } else if (a == "--exit-on-stdin-close") {
      request.exitOnStdinClose = true;
    } else if (a == "--version") {
      std::printf("quorlin-sim %s\n", QUORLIN_VERSION);
      return 0;
    } else if (a == "--help" || a == "-h") {
      PrintUsage(stdout);
      std::fputs(quorlin::sim::SimBus::OptionHelp("      ").c_str(), stdout);
      return 0;
    } else {
      Fail("unknown argument \"" + std::string(a) + "\"");
      PrintUsage(stderr);
      return 2;
    }
  }
  std::string error;
  if (!quorlin::sim::SimBus::ParseOptions(options, request.sim, error)) {
    Fail(error);
    return 2;
  }
  return quorlin::adapter::Serve(request);
}
