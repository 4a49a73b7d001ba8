// One document's state as the rest of the program sees it: its handle, who
// holds it busy, and one notice per change. The document's view owns its
// DocumentState and is the only one that sets the busy state or sends the
// notice; docks, dialogs, the plot and the report pane borrow it, ask it
// before they write, and connect to `changed` once.
//
// The main window routes the active document through ActiveDocument: a
// dock that follows whatever document is active connects to it once and
// never needs the main window to push a refresh.
#pragma once

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace velotra {

// What a change notice says changed; a notice may carry several.
enum class DocumentChange : unsigned {
  Spectrum = 0x001,      // counts, channels, times, the spectrum itself
  RoisPeaks = 0x002,     // ROIs, peaks and fit results
  Calibrations = 0x004,  // energy, FWHM, tail and efficiency calibrations, certificates
  Analysis = 0x008,      // model, continuum and search settings; identification and activities
  Records = 0x010,       // sample, measurement, set-up, detector and user records
  Library = 0x020,       // the document's radiation library
  Busy = 0x040,          // the busy state (fit, acquisition, run) began or ended
  Saved = 0x080,         // the saved mark or the file name
  Device = 0x100,        // the device settings kept with the document
  Everything = 0x1FF,
};
Q_DECLARE_FLAGS(DocumentChanges, DocumentChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(DocumentChanges)

class DocumentState : public QObject {
  Q_OBJECT
 public:
  // What holds the document, if anything.
  enum class Busy { Idle, Fitting, Acquiring, Procedure, QaRun, BatchRun };

  explicit DocumentState(QObject* parent = nullptr);

  void* handle() const { return doc; }
  // The name the document is shown by (its file's name), set by the owner.
  const QString& title() const { return name; }
  Busy busy() const { return state; }
  bool isBusy() const { return state != Busy::Idle; }

  // Asked by every writer before it touches the document. True when `what`
  // may change now; otherwise false, with the reason the user is shown in
  // *reason. While a worker fits or a run works on it, nothing may change;
  // during an acquisition the counts and the device settings belong to it
  // (ROIs, peaks, calibrations and records may still be edited: the ticks
  // run on the same thread as every editor).
  bool mayChange(DocumentChanges what = DocumentChange::Everything, QString* reason = nullptr) const;
  // The same, and on refusal the reason is shown (prompts seam) to `parent`
  // and handed to `refused`, so the owner can log it.
  bool requireChange(QWidget* parent, DocumentChanges what = DocumentChange::Everything);
  // Asked by every reader (a save, an export, a redraw, a report): only the
  // worker's fit holds the document against readers, since it writes into
  // it on another thread.
  bool mayRead(QString* reason = nullptr) const;
  bool requireRead(QWidget* parent);
  bool isFitting() const { return state == Busy::Fitting; }

  // Nobody is there to answer (a batch, silent, procedure or QA/QC run): a
  // refusal is not shown, only handed to `refused` for the owner to log.
  void setUnattended(bool on) { unattended = on; }
  bool isUnattended() const { return unattended; }

  // The message for a refusal while in `busy`.
  static QString refusalText(Busy busy);

  // The owner's side.
  void setHandle(void* handle);
  void setTitle(const QString& title) { name = title; }
  void setBusy(Busy busy);
  // One notice; nothing is sent for an empty set or without a handle.
  void notify(DocumentChanges what);
  // The device's counts were cleared for a new measurement behind the
  // owner's back (the signal inspector, a job run, the device panel): the
  // owner begins a new document of the device.
  void restartMeasurement();
  // A run's end is about to be asked about (a preset met): the owner shows
  // the run's final counts and figures first.
  void showFinalFigures();
  // The document goes away: subscribers hear `closing` once and nothing after.
  void close();

 signals:
  void changed(velotra::DocumentChanges what);
  void refused(const QString& reason);
  void closing();
  void measurementRestarted();
  void finalFiguresWanted();

 private:
  bool refuse(QWidget* parent, const QString& reason);

  void* doc = nullptr;
  QString name;
  Busy state = Busy::Idle;
  bool closed = false;
  bool unattended = false;
};

// The main window's active document. Subscribers connect once: `changed`
// repeats the active document's notices, and `activeChanged` tells them the
// active document is another one (or none).
class ActiveDocument : public QObject {
  Q_OBJECT
 public:
  explicit ActiveDocument(QObject* parent = nullptr);

  DocumentState* current() const { return active.data(); }
  void* handle() const { return active ? active->handle() : nullptr; }
  void setCurrent(DocumentState* state);

 signals:
  void activeChanged(velotra::DocumentState* state);
  void changed(velotra::DocumentChanges what);

 private:
  QPointer<DocumentState> active;
  QMetaObject::Connection relay, gone;
};

}  // namespace velotra

Q_DECLARE_METATYPE(velotra::DocumentChanges)
