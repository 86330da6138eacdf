#pragma once
// What the dialog remembers between runs, kept with Qt's QSettings in the
// user's configuration folder (~/.config/Quorlin/quorlin.conf on Linux).

#include <QSettings>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "analysis/sparams.h"
#include "ui/measure_options.h"

namespace quorlin::ui {

// The primary addresses of a GPIB bus.
inline constexpr int kMinGpibAddress = 0;
inline constexpr int kMaxGpibAddress = 30;

struct RememberedSettings {
  // A first run starts with the dialog's initial values.
  std::int32_t gpibAddress = 16;
  std::string userInfo = "I'm lazy";
  bool useForm5 = false;
  bool displaySettings = false;
  QString saveFolder;  // empty: the current folder
  std::string bus;     // empty: the program's default bus
  // The bench tools; a first run shows none of them.
  bool showTraces = false;
  bool moreOptions = false;
  QSize tracesSize;  // the window's size with the traces shown; empty: its own choice
  int liveSparam = kS21;
  OptionFields options;
};

// The settings file of this user. Tests point it elsewhere with QSettings::setPath.
std::unique_ptr<QSettings> OpenUserSettings();

// A value missing or unreadable (a hand-edited file, an address beyond the
// bus's 0 to 30) keeps its initial value.
RememberedSettings LoadRememberedSettings(const QSettings& settings);
void SaveRememberedSettings(QSettings& settings, const RememberedSettings& remembered);

}  // namespace quorlin::ui
