#include "cli/commands.h"

namespace quorlin::cli {

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands{
      {"settings", "", "read the identification and configuration",
       "Opens the analyzer, reads its identification and configuration (points, start and stop\n"
       "frequency, sweep time, span, reference position and value, averaging, smoothing), prints\n"
       "the report on stdout and returns the analyzer to local control. Changes no setting.",
       true, &RunSettings},
      {"init", "", "open the connection: checks that the analyzer listens",
       "Opens the device at the address and sends the debug command \"DEBU ON;\". The analyzer\n"
       "returns to local control when the program ends.", true, &RunInit},
      {"preset", "", "preset the analyzer",
       "Opens the analyzer and sends \"PRES;\": every setting returns to its preset value.", true, &RunPreset},
  };
  return commands;
}

}  // namespace quorlin::cli
