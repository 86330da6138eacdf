#pragma once
// The application object: runs the main dialog modally and ends with it.

#include <QApplication>

#include "app/opened_bus.h"
#include "ui/remembered_settings.h"

namespace quorlin::ui {

class CQuorlinApp : public QApplication {
  Q_OBJECT

 public:
  CQuorlinApp(int& argc, char** argv);

  // Runs one main dialog on bus until it closes; no event loop of its own
  // follows. The dialog starts from remembered, which holds what it ends with.
  int InitInstance(OpenedBus& bus, RememberedSettings& remembered);
};

}  // namespace quorlin::ui
