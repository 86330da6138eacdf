#pragma once
// How quorlin-sim serves the simulated analyzer, one implementation per
// platform (sim_server_posix.cpp, sim_server_win32.cpp): which endpoints
// there are, and serving one until a stop.

#include <string>
#include <string_view>

#include "simulator/sim_bus.h"

namespace quorlin::adapter {

struct ServeRequest {
  enum class Mode { kPty, kTcp, kVxi11 };
  Mode mode = Mode::kPty;
  std::string where;  // ADDRESS:PORT for kTcp and kVxi11
  sim::SimOptions sim;
  bool registering = true;     // kVxi11: with the local portmapper
  bool instantTimeouts = false;  // kVxi11
  bool exitOnStdinClose = false;
};

// The mode without an option, and the usage lines of the modes (after
// "usage: quorlin-sim ", with what this platform lacks).
extern const ServeRequest::Mode kDefaultMode;
extern const std::string_view kModeUsage;

// Makes SIGTERM and SIGINT (on Windows Ctrl-C and Ctrl-Break) stop the
// serving, prints the endpoint on the first line of stdout and serves until
// a stop; the exit status. A mode this platform lacks says so (status 2).
int Serve(const ServeRequest& request);

// What the platforms' servers share.
// "quorlin-sim: TEXT" on stderr.
void Fail(const std::string& text);
// The endpoint on a line of its own on stdout, at once.
void PrintEndpoint(const std::string& text);
// "ADDRESS:PORT" with a port 0-65535; false for anything else.
bool SplitEndpoint(std::string_view where, std::string& host, int& port);
// The usage error for an endpoint option whose ADDRESS:PORT does not parse.
void FailEndpoint(std::string_view option);

}  // namespace quorlin::adapter
