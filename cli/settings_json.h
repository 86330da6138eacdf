#pragma once
// settings --json: the readout as one object (keys in the README).

#include <string>
#include <vector>

#include "analysis/two_port.h"
#include "base/result.h"
#include "cli/json_output.h"

namespace quorlin::cli {

// The identification and every setting of readout, the states included;
// a readout that failed as a whole gives every value null. told: the
// failures the command told, each linked to the setting it left unknown.
Json SettingsJson(const Result<ConfigReadout>& readout, const std::string& bus, int address,
                  const std::vector<Failure>& told);

}  // namespace quorlin::cli
