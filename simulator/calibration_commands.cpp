// The commands that select, enter, read and apply a calibration.

#include <cmath>

#include "simulator/calibration.h"
#include "simulator/command_table.h"
#include "simulator/command_text.h"
#include "simulator/simulated_analyzer.h"

namespace quorlin::sim {

namespace {

using Call = CommandCall;
using A = SimulatedAnalyzer;

// An array number as sent ("01"); 0, which no array has, for one that is not whole.
int ArrayNumber(double value) {
  // The range is checked before the cast, so a huge or NaN value never reaches it. 12 gives 12;
  // 2.5 and 100 give 0, which Input and OUTPCALC both refuse with kNoSuchArray.
  return value == std::floor(value) && value >= 1.0 && value <= 99.0 ? static_cast<int>(value) : 0;
}

}  // namespace

std::span<const Command> CommandHandlers::CalibrationCommands() {
  // Answers 1 for the active set's own type and 0 for the others, whether correction is on or off.
  static constexpr Command::Handler kActiveType = [](A& a, const Call& c) -> Reply {
    const CalSet* set = a.calibration_.Active(StimulusOf(a.settings_));
    return FormatReply(set != nullptr && static_cast<int>(set->type) == c.which ? 1 : 0);
  };
  static constexpr Command::Handler kSelectType = [](A& a, const Call& c) {
    // c.which is the CalType stored in the command's table row, cast back here. The stimulus is
    // captured now, and Input later checks the number of values against it.
    a.calibration_.Select(static_cast<CalType>(c.which), a.settings_.sparam, StimulusOf(a.settings_));
    return kNoReply;
  };
  static constexpr Command::Handler kCorrection = [](A& a, const Call&) -> Reply {
    return FormatReply(a.calibration_.correction() ? 1 : 0);
  };
  static constexpr Command::Handler kSetCorrection = [](A& a, const Call& c) {
    // CORR brings its state as a value; CORRON and CORROFF take no argument and carry 1 or 0 in
    // c.which, so one handler serves all three.
    const bool on = c.value ? *c.value != 0.0 : c.which != 0;
    if (const auto error = a.calibration_.SetCorrection(on, StimulusOf(a.settings_))) a.Raise(*error);
    return kNoReply;
  };

  static constexpr Command kCommands[] = {
      {"CALIRESP", Arg::kNone, kActiveType, kSelectType, static_cast<int>(CalType::kResponse)},
      {"CALIRAI", Arg::kNone, kActiveType, kSelectType, static_cast<int>(CalType::kResponseIsolation)},
      {"CALIS111", Arg::kNone, kActiveType, kSelectType, static_cast<int>(CalType::kS11OnePort)},
      {"CALIS221", Arg::kNone, kActiveType, kSelectType, static_cast<int>(CalType::kS22OnePort)},
      {"CALIFUL2", Arg::kNone, kActiveType, kSelectType, static_cast<int>(CalType::kFullTwoPort)},
      {"CALITRL2", Arg::kNone, kActiveType, kSelectType, static_cast<int>(CalType::kTrlTwoPort)},
      {"CALIONE2", Arg::kNone, kActiveType, kSelectType, static_cast<int>(CalType::kOnePathTwoPort)},
      {"SAVC", Arg::kNone, nullptr,
       [](A& a, const Call&) {
         if (const auto error = a.calibration_.Save()) a.Raise(*error);
         return kNoReply;
       }},
      {"CORR", Arg::kOnOff, kCorrection, kSetCorrection},
      {"CORRON", Arg::kNone, nullptr, kSetCorrection, 1},
      {"CORROFF", Arg::kNone, nullptr, kSetCorrection, 0},
      {"OUTPCALC", Arg::kNumber, nullptr,
       [](A& a, const Call& c) -> Reply {
         // Reads the active set, not the one being entered, and works with correction off too.
         const CalSet* set = a.calibration_.Active(StimulusOf(a.settings_));
         const int number = ArrayNumber(*c.value);
         // The missing set is reported before a bad number, since the valid range depends on the
         // set's type: 2 exists for CALIRAI but not for CALIRESP.
         if (set == nullptr) {
           a.Raise(AnalyzerError::kCalibrationRequired);
           return kNoReply;
         }
         if (number < 1 || static_cast<std::size_t>(number) > set->arrays.size()) {
           a.Raise(AnalyzerError::kNoSuchArray);
           return kNoReply;
         }
         return EncodeDataArray(a.settings_.format, set->arrays[static_cast<std::size_t>(number - 1)]);
       },
       0, false, true},
      // The data follow; whether the array is wanted is told once they are in.
      {"INPUCALC", Arg::kNumber, nullptr,
       [](A& a, const Call& c) {
         // A bad number is passed on as 0 instead of refused here, so the data that follow are
         // still taken as a block and not parsed as commands.
         a.ExpectBlock({A::ExpectedBlock::Use::kCalibrationArray, ArrayNumber(*c.value), a.settings_.format});
         return kNoReply;
       }},
  };
  return kCommands;
}

}  // namespace quorlin::sim
