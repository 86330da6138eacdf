#include "modal_script.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace quorlin::test {

ModalScript::ModalScript() {
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &ModalScript::Tick);
  timer_.start();
}

ModalScript::~ModalScript() = default;

void ModalScript::Tick() {
  if (pending_) return;
  QWidget* window = QApplication::activePopupWidget();
  if (!window) window = QApplication::activeModalWidget();
  if (!window || !window->isVisible()) return;
  // Qt does not fire a timer again while its own slot runs, so a step that
  // opens a nested dialog must run outside this slot for the next tick to see it.
  pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, target = QPointer<QWidget>(window)] {
        pending_ = false;
        if (!target || !target->isVisible()) return;
        if (next_ < steps_.size() && steps_[next_].matches(target)) {
          // Counted first: the answer may open the window the next step waits for.
          steps_[next_++].act(target);
          return;
        }
        unexpected_ << QString::fromLatin1(target->metaObject()->className());
        if (auto* dialog = qobject_cast<QDialog*>(target.data()))
          dialog->reject();
        else
          target->close();
      },
      Qt::QueuedConnection);
}

}  // namespace quorlin::test
