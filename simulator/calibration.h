#pragma once
// The simulated analyzer's calibration: the active calibration set, the one
// being entered, and correction on or off.
//
// A calibration set is a type, its error-term arrays (numPoints complex
// values each, stored as 32-bit floats as the analyzer holds them) and the
// stimulus it was taken at. The arrays of each type:
//   response                1  tracking of the parameter it was taken on
//   response and isolation  2  isolation (directivity for S11, S22), tracking
//   S11 one-port            3  forward directivity, source match, reflection tracking
//   S22 one-port            3  the same, reverse
//   full, TRL, one-path two-port  12  the 12-term arrays in the order of test_set.h
// Response types correct only the parameter they were taken on, one-port
// types only their reflection; two-port types correct all four.
//
// Entering one: select the type (its command, e.g. "CALIFUL2;"), give each
// array, then save ("SAVC;"), which makes it the active set for the
// stimulus then in effect and turns correction on. A stimulus change drops
// a set being entered and turns correction off; a set is active (its query
// answers 1, its arrays can be read) only while the stimulus is its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/complex.h"
#include "analysis/sparams.h"
#include "simulator/error_queue.h"
#include "simulator/settings.h"
#include "simulator/test_set.h"

namespace quorlin::sim {

enum class CalType { kNone, kResponse, kResponseIsolation, kS11OnePort, kS22OnePort, kFullTwoPort, kTrlTwoPort,
                     kOnePathTwoPort };

struct CalTypeInfo {
  CalType type;
  std::string_view mnemonic;  // the selection command; with '?' the query
  std::string_view option;    // the sim bus's cal= name
  int arrays;
};

// Every type but kNone.
std::span<const CalTypeInfo> CalTypes();
const CalTypeInfo* FindCalType(CalType type);
const CalTypeInfo* FindCalTypeOption(std::string_view option);

struct CalSet {
  CalType type = CalType::kNone;
  SparamIndex sparam = kS11;  // what a response type was taken on
  Stimulus stimulus;
  std::vector<std::vector<Complex>> arrays;  // [array][point]
};

// The arrays of a set of type taken on a test set whose terms at each point are terms.
std::vector<std::vector<Complex>> ArraysFor(CalType type, SparamIndex sparam, std::span<const ErrorTerms> terms);

// The parameters (bit 1 << SparamIndex) whose raw values correcting sparam reads.
unsigned RawNeeded(const CalSet& set, SparamIndex sparam);
// The corrected value of sparam at point from the raw values RawNeeded names.
Complex Correct(const CalSet& set, SparamIndex sparam, int point, const FourSparams& raw);

class Calibrations {
 public:
  // Starts entering a set of type at stimulus; sparam is the active parameter.
  void Select(CalType type, SparamIndex sparam, const Stimulus& stimulus);
  // Array number (from 1) of the set being entered; nothing changes on an error.
  std::optional<AnalyzerError> Input(int number, const std::vector<Complex>& values);
  std::optional<AnalyzerError> Save();
  std::optional<AnalyzerError> SetCorrection(bool on, const Stimulus& now);
  // After a stimulus change.
  void StimulusChanged(const Stimulus& now);
  // A set taken directly (the sim bus's cal= option), active with correction on.
  void Take(CalSet set);
  void Drop();

  // The active set when its stimulus is now's, else null.
  const CalSet* Active(const Stimulus& now) const;
  // The active set while correction is on (and so its stimulus is in effect).
  const CalSet* InEffect() const { return correction_ && active_ ? &*active_ : nullptr; }
  bool correction() const { return correction_; }
  const std::optional<CalSet>& entering() const { return entering_; }
  // Changes with everything that changes what correction does.
  std::uint64_t version() const { return version_; }

 private:
  std::optional<CalSet> active_;
  std::optional<CalSet> entering_;
  std::vector<bool> given_;  // per array of the set being entered
  bool correction_ = false;
  std::uint64_t version_ = 0;
};

}  // namespace quorlin::sim
