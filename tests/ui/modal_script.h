#pragma once
// Answers the modal dialogs and popup menus a call opens, in order, from a
// zero-interval timer that runs inside their event loops. A window no step
// expects is recorded and closed, so a wrong sequence fails instead of hanging.

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class QWidget;

namespace quorlin::test {

class ModalScript : public QObject {
  Q_OBJECT

 public:
  ModalScript();
  ~ModalScript() override;

  // The next window must be a W; act answers it.
  template <class W, class Act>
  ModalScript& Then(Act act) {
    steps_.push_back({[](QWidget* w) { return qobject_cast<W*>(w) != nullptr; },
                      [act](QWidget* w) { act(qobject_cast<W*>(w)); }});
    return *this;
  }
  bool done() const { return next_ == steps_.size(); }
  std::size_t handled() const { return next_; }
  // Class names of the windows nobody expected.
  const QStringList& unexpected() const { return unexpected_; }

 private:
  void Tick();

  struct Step {
    std::function<bool(QWidget*)> matches;
    std::function<void(QWidget*)> act;
  };

  QTimer timer_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  bool pending_ = false;
  QStringList unexpected_;
};

}  // namespace quorlin::test
