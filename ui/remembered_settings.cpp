#include "ui/remembered_settings.h"

namespace quorlin::ui {

namespace {

constexpr char kAddress[] = "address";
constexpr char kUserInfo[] = "userInfo";
constexpr char kUseForm5[] = "useForm5";
constexpr char kDisplaySettings[] = "displaySettings";
constexpr char kSaveFolder[] = "saveFolder";
constexpr char kBus[] = "bus";

}  // namespace

std::unique_ptr<QSettings> OpenUserSettings() {
  // A plain file on every platform, so a user can read or delete it.
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorlin"),
                                     QStringLiteral("quorlin"));
}

RememberedSettings LoadRememberedSettings(const QSettings& settings) {
  RememberedSettings r;
  bool ok = false;
  if (const int address = settings.value(kAddress).toInt(&ok); ok) r.gpibAddress = address;
  if (settings.contains(kUserInfo)) r.userInfo = settings.value(kUserInfo).toString().toStdString();
  // QVariant turns any text into a boolean; only the two written forms count.
  const auto flag = [&settings](const char* key, bool& out) {
    const QString text = settings.value(key).toString();
    if (text == QLatin1String("true")) out = true;
    if (text == QLatin1String("false")) out = false;
  };
  flag(kUseForm5, r.useForm5);
  flag(kDisplaySettings, r.displaySettings);
  r.saveFolder = settings.value(kSaveFolder).toString();
  r.bus = settings.value(kBus).toString().toStdString();
  return r;
}

void SaveRememberedSettings(QSettings& settings, const RememberedSettings& r) {
  settings.setValue(kAddress, r.gpibAddress);
  settings.setValue(kUserInfo, QString::fromStdString(r.userInfo));
  settings.setValue(kUseForm5, r.useForm5);
  settings.setValue(kDisplaySettings, r.displaySettings);
  settings.setValue(kSaveFolder, r.saveFolder);
  settings.setValue(kBus, QString::fromStdString(r.bus));
  settings.sync();
}

}  // namespace quorlin::ui
