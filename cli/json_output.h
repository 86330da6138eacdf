#pragma once
// The one way quorlin-cli writes JSON (--json): one object per run, built
// with nlohmann's library, never by hand. Keys are snake_case and carry
// their unit ("start_hz", "sweep_time_s"); a value that is unknown (its read
// failed, or it was never read) is null, never a stand-in 0. Numbers are
// written as the shortest text that reads back as the same double, so
// nothing is rounded on the way; text from an analyzer or a file is a JSON
// string, valid UTF-8 kept and any other byte written as U+FFFD. Every
// object ends with "failures": what the command told on stderr, in order.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace quorlin::cli {

// Keys stay in the order they were put, the order the README lists them.
using Json = nlohmann::ordered_json;

// [{"message": TEXT, "cause": CAUSE or null}, ...]; keyOf, when given, names
// the key a failure left null ("reference.position"), or "" for none, as
// "setting".
Json FailuresJson(const std::vector<Failure>& failures,
                  const std::function<std::string(const Failure&)>& keyOf = {});

// The object indented by two blanks, with a line end, written to out and
// checked as all output is (checked_output.h).
void WriteJson(std::FILE* out, const Json& object);

}  // namespace quorlin::cli
