// What a dock, a dialog or a pane needs to follow a document through its
// state: it is shown again when another document becomes active and at
// each notice of a change it shows, but only while its widget is visible
// (a hidden one is brought up to date when shown) and never while the
// worker fits the document. Each subscriber owns one follower and
// connects it once.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "DocumentState.h"

class QWidget;

namespace velotra {

class DocumentFollower : public QObject {
  Q_OBJECT
 public:
  // widget: whose visibility decides when to show; interest: the changes it shows.
  DocumentFollower(QWidget* widget, DocumentChanges interest);

  // Whichever document is active, from now on.
  void follow(ActiveDocument* active);
  // One document, until it closes.
  void follow(DocumentState* state);

  DocumentState* state() const { return current.data(); }
  void* handle() const { return current ? current->handle() : nullptr; }
  bool isStale() const { return stale; }

  // Shows the document (null: none), when visible and not fitted.
  std::function<void(DocumentState* state)> show;
  // The worker took the document (true) or gave it back (false).
  std::function<void(bool fitted)> hold;

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // A notice the subscriber takes: the part of it that it shows.
  void noticed(velotra::DocumentChanges what);

 private:
  void switchTo(DocumentState* state);
  void onChanged(DocumentChanges what);
  void showIfDue();

  QWidget* widget;
  DocumentChanges interest;
  QPointer<DocumentState> current;
  QMetaObject::Connection changes, gone;
  bool stale = false;
  bool fitted = false;
};

}  // namespace velotra
