/*
 * Loads the dialog's remembered values from a QSettings store and writes them back under the same
 * keys. Loading starts from a RememberedSettings with its initial values, and small helpers
 * overwrite a field only when the stored entry passes their test, so one bad entry costs just that
 * field. Saving does no range checks; the limits are applied on the next load. The two
 * enumerations in the layout travel as names, so the Parse functions must accept what the Name
 * functions write.
 */
#include "ui/remembered_settings.h"


namespace quorlin::ui {

namespace {

// Load and save share these keys. Changing one orphans the value already in a user's file, and the
// field falls back to its initial value.
constexpr char kAddress[] = "address";
constexpr char kUserInfo[] = "userInfo";
constexpr char kUseForm5[] = "useForm5";
constexpr char kDisplaySettings[] = "displaySettings";
constexpr char kSaveFolder[] = "saveFolder";
constexpr char kBus[] = "bus";
constexpr char kShowTraces[] = "showTraces";
constexpr char kMoreOptions[] = "moreOptions";
constexpr char kTracesSize[] = "tracesSize";
constexpr char kLiveSparam[] = "liveSparam";
// The options, each under "options/".
constexpr char kPoints[] = "options/points";
constexpr char kStart[] = "options/start";
constexpr char kStop[] = "options/stop";
constexpr char kIfBandwidth[] = "options/ifBandwidth";
constexpr char kAveraging[] = "options/averaging";
constexpr char kFormat[] = "options/format";
constexpr char kUnit[] = "options/unit";
constexpr char kDigits[] = "options/digits";
constexpr char kTouchstone[] = "options/touchstone";
constexpr char kFullHeader[] = "options/fullHeader";
constexpr char kSeries[] = "options/series";
constexpr char kInterval[] = "options/interval";

// QVariant turns any text into a boolean; only the two written forms count.
void Flag(const QSettings& settings, const char* key, bool& out) {
  // A missing key gives empty text, which matches neither form, so out keeps its value. The match
  // is exact: "1" or "True" changes nothing either.
  const QString text = settings.value(key).toString();
  if (text == QLatin1String("true")) out = true;
  if (text == QLatin1String("false")) out = false;
}

// Both bounds are included. With the address range 0 to 30, a stored 30 is taken, while 31 or
// "abc" leaves out as it was, 16 on a fresh RememberedSettings.
void Whole(const QSettings& settings, const char* key, int low, int high, int& out) {
  bool ok = false;
  const int value = settings.value(key).toInt(&ok);
  if (ok && value >= low && value <= high) out = value;
}

// Testing for the key, not for empty text, lets a field the user cleared stay empty instead of
// getting its initial text back.
void Text(const QSettings& settings, const char* key, std::string& out) {
  if (settings.contains(key)) out = settings.value(key).toString().toStdString();
}

}  // namespace

// The caller owns the returned object; QSettings is a QObject and cannot be copied.
std::unique_ptr<QSettings> OpenUserSettings() {
  // A plain file on every platform, so a user can read or delete it.
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorlin"),
                                     QStringLiteral("quorlin"));
}

RememberedSettings LoadRememberedSettings(const QSettings& settings) {
  RememberedSettings r;
  Whole(settings, kAddress, kMinGpibAddress, kMaxGpibAddress, r.gpibAddress);
  Text(settings, kUserInfo, r.userInfo);
  Flag(settings, kUseForm5, r.useForm5);
  Flag(settings, kDisplaySettings, r.displaySettings);
  // No test for the key is needed here or for bus: a missing entry reads as empty text, which is
  // also the initial value.
  r.saveFolder = settings.value(kSaveFolder).toString();
  r.bus = settings.value(kBus).toString().toStdString();
  Flag(settings, kShowTraces, r.showTraces);
  Flag(settings, kMoreOptions, r.moreOptions);
  // A missing entry converts to an invalid QSize. A size with a zero side, such as 0 by 300, is
  // turned down too.
  if (const QSize size = settings.value(kTracesSize).toSize(); size.isValid() && !size.isEmpty()) r.tracesSize = size;
  // The range test relies on the S-parameter constants being consecutive integers from kS11 to
  // kS22.
  Whole(settings, kLiveSparam, kS11, kS22, r.liveSparam);

  OptionFields& o = r.options;
  Text(settings, kPoints, o.points);
  Text(settings, kStart, o.start);
  Text(settings, kStop, o.stop);
  Text(settings, kIfBandwidth, o.ifBandwidth);
  Whole(settings, kAveraging, 0, kMaxAveragingFactor, o.averaging);
  // A name that does not parse gives an empty result, and the layout keeps its initial format; the
  // unit below works the same way.
  if (const auto format = ParseTouchstoneFormat(settings.value(kFormat).toString().toStdString())) o.layout.format = *format;
  if (const auto unit = ParseTouchstoneUnit(settings.value(kUnit).toString().toStdString())) o.layout.unit = *unit;
  Whole(settings, kDigits, 0, kMaxTouchstoneDigits, o.layout.digits);
  Whole(settings, kTouchstone, 1, 2, o.layout.version);
  Flag(settings, kFullHeader, o.fullHeader);
  Whole(settings, kSeries, 1, kMaxSeriesRuns, o.seriesRuns);
  bool ok = false;
  // Written so that a NaN is refused: it fails both comparisons even though the conversion may
  // succeed.
  if (const double interval = settings.value(kInterval).toDouble(&ok);
      ok && interval >= 0 && interval <= kMaxSeriesIntervalS)
    o.intervalS = interval;
  return r;
}

void SaveRememberedSettings(QSettings& settings, const RememberedSettings& r) {
  settings.setValue(kAddress, r.gpibAddress);
  settings.setValue(kUserInfo, QString::fromStdString(r.userInfo));
  settings.setValue(kUseForm5, r.useForm5);
  settings.setValue(kDisplaySettings, r.displaySettings);
  settings.setValue(kSaveFolder, r.saveFolder);
  settings.setValue(kBus, QString::fromStdString(r.bus));
  settings.setValue(kShowTraces, r.showTraces);
  settings.setValue(kMoreOptions, r.moreOptions);
  // With no valid size to store, nothing is written, so a size from an earlier run stays in the
  // file.
  if (r.tracesSize.isValid()) settings.setValue(kTracesSize, r.tracesSize);
  settings.setValue(kLiveSparam, r.liveSparam);
  const OptionFields& o = r.options;
  settings.setValue(kPoints, QString::fromStdString(o.points));
  settings.setValue(kStart, QString::fromStdString(o.start));
  settings.setValue(kStop, QString::fromStdString(o.stop));
  settings.setValue(kIfBandwidth, QString::fromStdString(o.ifBandwidth));
  settings.setValue(kAveraging, o.averaging);
  // A string_view need not end in a zero byte, so the length goes along with the pointer below.
  const std::string_view format = TouchstoneFormatName(o.layout.format);
  const std::string_view unit = TouchstoneUnitName(o.layout.unit);
  settings.setValue(kFormat, QString::fromUtf8(format.data(), static_cast<qsizetype>(format.size())));
  settings.setValue(kUnit, QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())));
  settings.setValue(kDigits, o.layout.digits);
  settings.setValue(kTouchstone, o.layout.version);
  settings.setValue(kFullHeader, o.fullHeader);
  settings.setValue(kSeries, o.seriesRuns);
  settings.setValue(kInterval, o.intervalS);
  // Writes the changes out now instead of leaving it to the event loop or the destructor.
  settings.sync();
}

}  // namespace quorlin::ui
