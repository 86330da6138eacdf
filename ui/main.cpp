// quorlin: the dialog for reading a network analyzer's S-parameters into a
// Touchstone file.

#include <QLocale>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/bus_factory.h"
#include "app/opened_bus.h"
#include "base/write_errors.h"
#include "ui/app_icon.h"
#include "ui/quorlin_app.h"
#include "ui/remembered_settings.h"

namespace {

constexpr int kExitUsage = 2;

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: quorlin [--bus BUS] [--trace] [--help] [--version]\n\n"
      "options:\n"
      "  --bus BUS   the bus to reach the analyzer on (default ni488)\n"
      "  --trace     print every bus call and its status on stderr\n"
      "  --help      show this text\n"
      "  --version   show the version\n\nbuses:\n",
      out);
  // The usage text is printed by its length, so it need not end in a null character.
  for (const quorlin::BusScheme& s : quorlin::BusSchemes())
    std::fprintf(out, "  %.*s\n", static_cast<int>(s.usage.size()), s.usage.data());
}

// Whether a message box would reach a person (the offscreen platform would wait forever).
bool HaveDisplay() {
  // A platform named here decides alone, even when DISPLAY is set. Comparing the start also
  // matches a name followed by parameters, such as "offscreen:...".
  if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) {
    const std::string_view p = platform;
    return !p.starts_with("offscreen") && !p.starts_with("minimal");
  }
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

constexpr char kDefaultBus[] = "ni488";

// The optional keeps "not given" apart from "given but empty": "--bus=" counts as a choice, so
// neither the remembered bus nor the default replaces it.
struct Options {
  std::optional<std::string> bus;  // none: the remembered bus, or ni488
  bool trace = false;
};

}  // namespace

int main(int argc, char** argv) {
  quorlin::IgnoreWriteSignals();
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A "--bus" that comes last fails this test and falls through to the final branch, which
    // reports the missing value.
    if (arg == "--bus" && i + 1 < argc) {
      options.bus = argv[++i];
    } else if (arg.starts_with("--bus=")) {
      // 6 is the length of "--bus=", so "--bus=ni488" leaves "ni488".
      options.bus = std::string(arg.substr(6));
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("quorlin %s\n", QUORLIN_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "quorlin: %s \"%.*s\"\n", arg == "--bus" ? "missing value after" : "unknown argument",
                   static_cast<int>(arg.size()), arg.data());
      PrintUsage(stderr);
      return kExitUsage;
    }
  }

  const std::unique_ptr<QSettings> settings = quorlin::ui::OpenUserSettings();
  quorlin::ui::RememberedSettings remembered = quorlin::ui::LoadRememberedSettings(*settings);
  std::string busString = options.bus ? *options.bus : !remembered.bus.empty() ? remembered.bus : kDefaultBus;

  quorlin::gpib::TraceBus::LineSink trace;
  if (options.trace) trace = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  quorlin::Result<std::unique_ptr<quorlin::OpenedBus>> bus = quorlin::OpenedBus::Open(busString, trace);
  // Only a remembered bus is replaced. One named on the command line fails with its own message,
  // and the default is not tried a second time.
  if (!bus && !options.bus && busString != kDefaultBus) {
    // A remembered bus this build no longer takes must not lock the user out.
    std::fprintf(stderr, "quorlin: the remembered bus: %s; using %s\n", bus.failure().text.c_str(), kDefaultBus);
    busString = kDefaultBus;
    bus = quorlin::OpenedBus::Open(busString, trace);
  }
  if (!bus) {
    const std::string& error = bus.failure().text;
    std::fprintf(stderr, "quorlin: %s\n", error.c_str());
    // QApplication ends the process when it finds no display to connect to, so it is created here
    // only if a box can be seen; stderr has the message either way.
    if (HaveDisplay()) {
      QApplication app(argc, argv);
      QMessageBox box(QMessageBox::Warning, QString::fromLatin1(quorlin::ui::kAppName),
                      QString::fromStdString(error), QMessageBox::Ok);
      box.exec();
    }
    return kExitUsage;
  }

  // Declared after bus, so it is destroyed first and the bus outlives the application.
  quorlin::ui::CQuorlinApp app(argc, argv);
  // Qt takes the process locale from the environment; bytes on the bus and in
  // files must not follow it.
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  // busString is the bus that opened, so after a fallback the default replaces the remembered
  // string that failed. The settings are saved whatever status InitInstance returns.
  remembered.bus = busString;
  const int status = app.InitInstance(**bus, remembered);
  quorlin::ui::SaveRememberedSettings(*settings, remembered);
  return status;
}
