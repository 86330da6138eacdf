#pragma once
// The application object: runs the main dialog modally and ends with it.

#include <QApplication>

#include "gpib/bus.h"

namespace quorlin::ui {

class CQuorlinApp : public QApplication {
  Q_OBJECT

 public:
  CQuorlinApp(int& argc, char** argv);

  // Runs one main dialog on bus until it closes; no event loop of its own follows.
  int InitInstance(gpib::Bus& bus);
};

}  // namespace quorlin::ui
