/*
 * Turns the option fields into a MeasureOptions and returns the first value refused as a Failure.
 * Texts are trimmed and parsed first, then the sweep is checked as a whole, then layout and
 * series. A blank text or an averaging of 0 leaves its sweep member untouched.
 */
#include "ui/measure_options.h"

#include "base/frequency_text.h"
#include "base/number_text.h"
#include "base/text.h"
#include "base/whole_number.h"

namespace quorlin::ui {

namespace {

Failure NotA(const std::string& what, const std::string& kind, const std::string& text) {
  return Failure{what + " must be " + kind + ", not \"" + text + "\""};
}

}  // namespace

Result<MeasureOptions> ParseOptionFields(const OptionFields& fields) {
  MeasureOptions options;
  const std::string points(TrimBlanks(fields.points));
  if (!points.empty()) {
    int count = 0;
    if (!ParseWholeNumber(points, count)) return NotA("the point count", "an integer", points);
    options.sweep.points = count;
  }
  // Each entry refers to its destination inside options, so assigning f.into below fills
  // options.sweep directly, although the entries themselves are const.
  const struct {
    const std::string& text;
    const char* what;
    std::optional<double>& into;
  } frequencies[] = {{fields.start, "the start", options.sweep.startHz},
                     {fields.stop, "the stop", options.sweep.stopHz},
                     {fields.ifBandwidth, "the IF bandwidth", options.sweep.ifBandwidthHz}};
  for (const auto& f : frequencies) {
    const std::string text(TrimBlanks(f.text));
    if (text.empty()) continue;
    const std::optional<double> hz = ParseFrequencyText(text);
    if (!hz) return NotA(f.what, "a frequency such as 300kHz or 1.5GHz", text);
    f.into = *hz;
  }
  if (fields.averaging != 0) options.sweep.averagingFactor = fields.averaging;
  if (Result<void> sweep = CheckSweepSetup(options.sweep); !sweep) return sweep.failure();
  // 0 passes as well: it is the value that stands for the default format of the numbers.
  if (fields.layout.digits < 0 || fields.layout.digits > kMaxTouchstoneDigits)
    return Failure{"the digit count must lie in 1 to " + std::to_string(kMaxTouchstoneDigits)};
  options.layout = fields.layout;
  options.fullHeader = fields.fullHeader;
  if (fields.seriesRuns < 1 || fields.seriesRuns > kMaxSeriesRuns)
    return Failure{"the series count must lie in 1 to " + std::to_string(kMaxSeriesRuns)};
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(fields.intervalS >= 0 && fields.intervalS <= kMaxSeriesIntervalS))
    return Failure{"the interval must lie in 0 to 1000000 s"};
  options.series = {fields.seriesRuns, fields.intervalS};
  return options;
}

}  // namespace quorlin::ui
