#pragma once
// What the dialog remembers between runs, kept with Qt's QSettings in the
// user's configuration folder (~/.config/Quorlin/quorlin.conf on Linux).

#include <QSettings>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace quorlin::ui {

struct RememberedSettings {
  // A first run starts with the dialog's initial values.
  std::int32_t gpibAddress = 16;
  std::string userInfo = "I'm lazy";
  bool useForm5 = false;
  bool displaySettings = false;
  QString saveFolder;  // empty: the current folder
  std::string bus;     // empty: the program's default bus
};

// The settings file of this user. Tests point it elsewhere with QSettings::setPath.
std::unique_ptr<QSettings> OpenUserSettings();

// A value missing or unreadable (a hand-edited file) keeps its initial value.
RememberedSettings LoadRememberedSettings(const QSettings& settings);
void SaveRememberedSettings(QSettings& settings, const RememberedSettings& remembered);

}  // namespace quorlin::ui
