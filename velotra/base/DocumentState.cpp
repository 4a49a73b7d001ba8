/*
 * Decides who may touch a document from its busy state, and sends out its notices. mayChange and
 * mayRead only answer; requireChange and requireRead also pass a refusal through refuse, which
 * signals it and may prompt. ActiveDocument relays the notices of one DocumentState at a time and
 * lets go of it when it closes.
 */
#include "DocumentState.h"

#include <QCoreApplication>

#include "Prompts.h"

namespace velotra {

namespace {
// What an acquisition keeps to itself, 0x101. A request for RoisPeaks (0x002) shares no bit with
// it and passes; Spectrum with RoisPeaks (0x003) shares 0x001 and is refused whole, as is the
// default Everything.
constexpr unsigned acquisitionOwned =
    unsigned(DocumentChange::Spectrum) | unsigned(DocumentChange::Device);

}  // namespace

DocumentState::DocumentState(QObject* parent) : QObject(parent) {
  qRegisterMetaType<velotra::DocumentChanges>("velotra::DocumentChanges");
}

QString DocumentState::refusalText(Busy busy) {
  switch (busy) {
    case Busy::Idle:
      return QString();
    case Busy::Fitting:
      return tr("The document is being fitted; wait until the peak fit has finished.");
    case Busy::Acquiring:
      return tr("The document is acquiring; stop the acquisition first.");
    case Busy::Procedure:
      return tr("A procedure is running on the document; wait until it has finished.");
    case Busy::QaRun:
      return tr("A QA/QC run is working on the document; wait until it has finished.");
    case Busy::BatchRun:
      return tr("A batch analysis is working on the document; wait until it has finished.");
  }
  return QString();
}

bool DocumentState::mayChange(DocumentChanges what, QString* reason) const {
  bool ok = true;
  switch (state) {
    case Busy::Idle:
      ok = !closed;
      break;
    case Busy::Acquiring:
      // Everything but the counts may still be edited while they come in.
      ok = (unsigned(what) & acquisitionOwned) == 0;
      break;
    default:
      ok = false;
  }
  // Closed is tested first, because an idle document that was closed would get the empty Idle
  // text.
  if (!ok && reason) *reason = closed ? tr("The document has been closed.") : refusalText(state);
  return ok;
}

bool DocumentState::requireChange(QWidget* parent, DocumentChanges what) {
  QString reason;
  return mayChange(what, &reason) || refuse(parent, reason);
}

bool DocumentState::mayRead(QString* reason) const {
  const bool ok = !closed && state != Busy::Fitting;
  if (!ok && reason) *reason = closed ? tr("The document has been closed.") : refusalText(state);
  return ok;
}

bool DocumentState::requireRead(QWidget* parent) {
  QString reason;
  return mayRead(&reason) || refuse(parent, reason);
}

bool DocumentState::refuse(QWidget* parent, const QString& reason) {
  emit refused(reason);
  // An empty reason never gets here from the two require methods, as they call this only after a
  // refusal filled it in.
  if (!unattended) prompts().warning(parent, QString(), reason);
  return false;
}

void DocumentState::setHandle(void* handle) { doc = handle; }

void DocumentState::setBusy(Busy busy) {
  if (busy == state) return;
  // Set before the notice, since DocumentFollower reads isFitting() while handling it.
  state = busy;
  notify(DocumentChange::Busy);
}

void DocumentState::notify(DocumentChanges what) {
  if (closed || !doc || what == DocumentChanges()) return;
  emit changed(what);
}

void DocumentState::restartMeasurement() {
  if (!closed && doc) emit measurementRestarted();
}

void DocumentState::showFinalFigures() {
  if (!closed && doc) emit finalFiguresWanted();
}

void DocumentState::close() {
  if (closed) return;
  // Set before the signal, so a nested close() returns at once and notify() stays silent. The
  // handle is cleared only afterwards, so directly connected slots still find it during closing.
  closed = true;
  emit closing();
  doc = nullptr;
}

ActiveDocument::ActiveDocument(QObject* parent) : QObject(parent) {
  qRegisterMetaType<velotra::DocumentChanges>("velotra::DocumentChanges");
}

void ActiveDocument::setCurrent(DocumentState* state) {
  if (state == active.data()) return;
  // The old document's connections go first, or its notices would still be relayed as the active
  // one's.
  QObject::disconnect(relay);
  QObject::disconnect(gone);
  active = state;
  if (state) {
    relay = connect(state, &DocumentState::changed, this, &ActiveDocument::changed);
    gone = connect(state, &DocumentState::closing, this, [this, state]() {
      if (active.data() == state) setCurrent(nullptr);
    });
  }
  emit activeChanged(state);
}

}  // namespace velotra
