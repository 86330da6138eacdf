/*
 * Pumps the Qt event loop while polling a caller's condition, testing that condition before the
 * clock on each round.
 */
#include "spin_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quorlin::test {

bool SpinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace quorlin::test
