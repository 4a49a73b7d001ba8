/*
 * Turns document notices into calls of the subscriber's callbacks. switchTo and onChanged mark the
 * view stale, and showIfDue calls show once the widget is visible and no fit runs. What was held
 * back is caught up by the widget's Show event or by the notice that ends the fit.
 */
#include "DocumentFollower.h"

#include <QEvent>
#include <QWidget>

namespace velotra {

DocumentFollower::DocumentFollower(QWidget* w, DocumentChanges what)
    : QObject(w), widget(w), interest(what) {
  widget->installEventFilter(this);
}

void DocumentFollower::follow(ActiveDocument* active) {
  connect(active, &ActiveDocument::activeChanged, this, &DocumentFollower::switchTo);
  connect(active, &ActiveDocument::changed, this, &DocumentFollower::onChanged);
  switchTo(active->current());
}

void DocumentFollower::follow(DocumentState* state) {
  QObject::disconnect(changes);
  QObject::disconnect(gone);
  if (state) {
    changes = connect(state, &DocumentState::changed, this, &DocumentFollower::onChanged);
    gone = connect(state, &DocumentState::closing, this, [this]() { switchTo(nullptr); });
  }
  switchTo(state);
}

void DocumentFollower::switchTo(DocumentState* state) {
  const bool wasFitted = fitted;
  current = state;
  fitted = state && state->isFitting();
  // Called before showIfDue, so a subscriber is released from the old document's fit before it
  // shows the new one.
  if (hold && fitted != wasFitted) hold(fitted);
  stale = true;
  showIfDue();
}

void DocumentFollower::onChanged(DocumentChanges what) {
  if (!current) return;
  if (what & DocumentChange::Busy) {
    const bool now = current->isFitting();
    if (now != fitted) {
      fitted = now;
      if (hold) hold(fitted);
    }
  }
  const DocumentChanges shown = what & interest;
  if (shown) {
    emit noticed(shown);
    stale = true;
  }
  // Runs even when nothing of interest changed: a Busy notice that ends a fit must bring up a view
  // gone stale meanwhile.
  showIfDue();
}

void DocumentFollower::showIfDue() {
  if (!stale || fitted || !widget->isVisible()) return;
  // Cleared first, so that a notice raised inside show marks the view stale again.
  stale = false;
  if (show) show(current.data());
}

bool DocumentFollower::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget && event->type() == QEvent::Show) showIfDue();
  return QObject::eventFilter(watched, event);
}

}  // namespace velotra
