#pragma once
// The bus chooser: what this machine offers (the simulated analyzer, the
// GPIB library found or not, the USB serial ports with their product names,
// VXI-11 gateways a host's portmapper names), a "Test" that runs init and
// the identification at the dialog's address, and the bus string itself
// for everything else.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/bus_discovery.h"
#include "base/result.h"
#include "gpib/stop_signal.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quorlin::ui {

class CBusDialog : public QDialog {
  Q_OBJECT

 public:
  // Whether a bus string is taken; the reason when not (the dialog then stays open).
  using Accept = std::function<Result<void>(const std::string& bus)>;
  // Shows a refusal to the user.
  using Refusal = std::function<void(const std::string& text)>;

  CBusDialog(QWidget* parent, const std::string& current, int address, Accept taken, Refusal refusal,
             const DeviceRoots& roots = {});
  ~CBusDialog() override;

  // The bus string as it stands in its field, trimmed.
  std::string bus() const;
  // The answer of the last test, or what it is doing.
  QString testResult() const;
  // Whether a test or a look-up is under way (tests wait on it).
  bool working() const { return worker_.joinable(); }

 public slots:
  void Test();
  void LookUpGateway();
  void accept() override;
  void reject() override;

 private:
  // Runs work on a thread of its own; done(its text) on the dialog's thread afterwards.
  void RunAside(std::function<QString()> work, std::function<void(const QString&)> done);
  void AddFound(const FoundBus& found);
  void Finish();

  int address_;
  Accept accept_;
  Refusal refusal_;
  QListWidget* list_ = nullptr;
  QLineEdit* host_ = nullptr;
  QPushButton* lookUp_ = nullptr;
  QLineEdit* text_ = nullptr;
  QPushButton* test_ = nullptr;
  QLabel* result_ = nullptr;
  gpib::StopSignal stop_;
  std::thread worker_;
  std::function<void(const QString&)> done_;
};

}  // namespace quorlin::ui
