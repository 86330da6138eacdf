/*
 * Holds error-term sets and turns raw S-parameters into corrected ones. Select opens a set, Input
 * fills its arrays one at a time, and Save makes it active; Take installs a finished set at once.
 * The active set survives a stimulus change, but Active hands it out only while the stimulus
 * matches. Array order ties the parts together: TermsOf fixes it for building, and Correct reads
 * the arrays by the same positions.
 */
#include "simulator/calibration.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorlin::sim {

namespace {

// The array count of each type must equal the number of terms TermsOf returns for it, since Select
// sizes a new set from here.
constexpr CalTypeInfo kTypes[] = {
    {CalType::kResponse, "CALIRESP", "response", 1},
    {CalType::kResponseIsolation, "CALIRAI", "rai", 2},
    {CalType::kS11OnePort, "CALIS111", "s11", 3},
    {CalType::kS22OnePort, "CALIS221", "s22", 3},
    {CalType::kFullTwoPort, "CALIFUL2", "full2", 12},
    {CalType::kTrlTwoPort, "CALITRL2", "trl2", 12},
    {CalType::kOnePathTwoPort, "CALIONE2", "one2", 12},
};

// Both tables are indexed by SparamIndex, so their entries must follow that enum's order.
constexpr std::array<ErrorTerm, kSparamCount> kTracking{kErf, kEtf, kEtr, kErr};
constexpr std::array<ErrorTerm, kSparamCount> kIsolation{kEdf, kExf, kExr, kEdr};

std::vector<ErrorTerm> TermsOf(CalType type, SparamIndex sparam) {
  const auto s = static_cast<std::size_t>(sparam);
  switch (type) {
    case CalType::kNone: return {};
    case CalType::kResponse: return {kTracking[s]};
    case CalType::kResponseIsolation: return {kIsolation[s], kTracking[s]};
    case CalType::kS11OnePort: return {kEdf, kEsf, kErf};
    case CalType::kS22OnePort: return {kEdr, kEsr, kErr};
    default: break;
  }
  std::vector<ErrorTerm> all;
  for (int t = 0; t < kErrorTermCount; ++t) all.push_back(static_cast<ErrorTerm>(t));
  return all;
}

bool TwoPort(CalType type) {
  return type == CalType::kFullTwoPort || type == CalType::kTrlTwoPort || type == CalType::kOnePathTwoPort;
}

// Through a float in memory: GCC 12's SLP vectorizer drops a plain
// (double)(float)x pair as a no-op (seen at -O2 on Debian's 12.2).
double AsFloat(double x) {
  volatile float stored = static_cast<float>(x);
  return stored;
}

// The analyzer keeps its arrays as 32-bit floats, so what it sends in either format reads back the same.
Complex AsStored(Complex c) { return {AsFloat(c.real), AsFloat(c.imag)}; }

}  // namespace

std::span<const CalTypeInfo> CalTypes() { return kTypes; }

const CalTypeInfo* FindCalType(CalType type) {
  for (const CalTypeInfo& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

const CalTypeInfo* FindCalTypeOption(std::string_view option) {
  for (const CalTypeInfo& t : kTypes)
    if (t.option == option) return &t;
  return nullptr;
}

std::vector<std::vector<Complex>> ArraysFor(CalType type, SparamIndex sparam, std::span<const ErrorTerms> terms) {
  std::vector<std::vector<Complex>> arrays;
  for (const ErrorTerm t : TermsOf(type, sparam)) {
    std::vector<Complex>& a = arrays.emplace_back();
    a.reserve(terms.size());
    for (const ErrorTerms& at : terms) a.push_back(AsStored(at[static_cast<std::size_t>(t)]));
  }
  return arrays;
}

unsigned RawNeeded(const CalSet& set, SparamIndex sparam) {
  // A two-port type needs all four, giving mask 15; the others need just the parameter itself,
  // such as 1 << 2 = 4 for index 2.
  return TwoPort(set.type) ? (1u << kSparamCount) - 1 : 1u << sparam;
}

Complex Correct(const CalSet& set, SparamIndex sparam, int point, const FourSparams& raw) {
  const auto s = static_cast<std::size_t>(sparam);
  const auto i = static_cast<std::size_t>(point);
  const auto at = [&](std::size_t array) { return set.arrays[array][i]; };
  switch (set.type) {
    case CalType::kNone: return raw[s];
    case CalType::kResponse: return sparam == set.sparam ? raw[s] / at(0) : raw[s];
    // Isolation comes off before tracking is divided out: raw 0.5 with isolation 0.1 and tracking
    // 0.8 gives 0.5. A parameter other than the set's own passes through unchanged.
    case CalType::kResponseIsolation: return sparam == set.sparam ? (raw[s] - at(0)) / at(1) : raw[s];
    case CalType::kS11OnePort: return sparam == kS11 ? CorrectOnePort(at(0), at(1), at(2), raw[s]) : raw[s];
    case CalType::kS22OnePort: return sparam == kS22 ? CorrectOnePort(at(0), at(1), at(2), raw[s]) : raw[s];
    default: break;
  }
  ErrorTerms terms{};
  // TermsOf lists the two-port terms in enum order, so array t is term t.
  for (std::size_t t = 0; t < terms.size(); ++t) terms[t] = at(t);
  return CorrectTwoPort(terms, raw)[s];
}

void Calibrations::Select(CalType type, SparamIndex sparam, const Stimulus& stimulus) {
  const CalTypeInfo* info = FindCalType(type);
  // kNone is not in the table, so selecting it leaves a set being entered as it was. A listed type
  // replaces that set, while the active one stays until Save.
  if (info == nullptr) return;
  entering_ = CalSet{type, sparam, stimulus, std::vector<std::vector<Complex>>(static_cast<std::size_t>(info->arrays))};
  given_.assign(static_cast<std::size_t>(info->arrays), false);
}

std::optional<AnalyzerError> Calibrations::Input(int number, const std::vector<Complex>& values) {
  if (!entering_) return AnalyzerError::kNoCalibrationInProgress;
  if (number < 1 || static_cast<std::size_t>(number) > entering_->arrays.size()) return AnalyzerError::kNoSuchArray;
  if (values.size() != static_cast<std::size_t>(entering_->stimulus.points)) return AnalyzerError::kBlockLength;
  std::vector<Complex>& array = entering_->arrays[static_cast<std::size_t>(number - 1)];
  array.resize(values.size());
  std::transform(values.begin(), values.end(), array.begin(), AsStored);
  // Giving the same array again overwrites it, and the arrays may come in any order.
  given_[static_cast<std::size_t>(number - 1)] = true;
  return std::nullopt;
}

std::optional<AnalyzerError> Calibrations::Save() {
  if (!entering_) return AnalyzerError::kNoCalibrationInProgress;
  if (std::find(given_.begin(), given_.end(), false) != given_.end()) return AnalyzerError::kStandardsNeeded;
  active_ = std::move(entering_);
  // A moved-from optional still holds a value, so without the reset entering_ would look as if a
  // set were in progress.
  entering_.reset();
  correction_ = true;
  ++version_;
  return std::nullopt;
}

std::optional<AnalyzerError> Calibrations::SetCorrection(bool on, const Stimulus& now) {
  if (on && Active(now) == nullptr) return AnalyzerError::kCalibrationRequired;
  if (on != correction_) ++version_;
  correction_ = on;
  return std::nullopt;
}

void Calibrations::StimulusChanged(const Stimulus& now) {
  if (entering_ && entering_->stimulus != now) entering_.reset();
  if (correction_ && Active(now) == nullptr) {
    // active_ is kept: going back to its stimulus makes the set readable again, but correction
    // stays off until it is turned on.
    correction_ = false;
    ++version_;
  }
}

void Calibrations::Take(CalSet set) {
  // Rounds as Input does, so a set taken directly holds the same values as one entered array by
  // array.
  for (std::vector<Complex>& array : set.arrays) std::transform(array.begin(), array.end(), array.begin(), AsStored);
  active_ = std::move(set);
  entering_.reset();
  correction_ = true;
  ++version_;
}

void Calibrations::Drop() {
  active_.reset();
  entering_.reset();
  given_.clear();
  correction_ = false;
  ++version_;
}

const CalSet* Calibrations::Active(const Stimulus& now) const {
  // The pointer leads into active_, so it must not be kept across Save, Take or Drop.
  return active_ && active_->stimulus == now ? &*active_ : nullptr;
}

}  // namespace quorlin::sim
