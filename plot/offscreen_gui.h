#pragma once
// Drawing text needs a QGuiApplication. Tools that only draw pictures (the
// command line, tests, benchmarks) have none and often no display either.

#include <memory>

class QGuiApplication;

namespace quorlin::plot {

// When no application object exists, creates a QGuiApplication on the
// offscreen platform for the scope's lifetime; otherwise uses the one there.
// Qt sets the process locale from the environment when it starts, so
// LC_NUMERIC is put back to "C" afterwards.
class OffscreenGuiScope {
 public:
  OffscreenGuiScope();
  ~OffscreenGuiScope();
  OffscreenGuiScope(const OffscreenGuiScope&) = delete;
  OffscreenGuiScope& operator=(const OffscreenGuiScope&) = delete;

  // False when the application object there is not a QGuiApplication.
  bool ok() const;

 private:
  std::unique_ptr<QGuiApplication> owned_;
};

}  // namespace quorlin::plot
