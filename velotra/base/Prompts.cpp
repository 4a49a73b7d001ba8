/*
 * Puts questions to the user through Qt dialogs, or answers them from a queue without running a
 * dialog. Prompts::get() picks the object that takes a question. The short message forms end in
 * the virtual message(), and the file questions pass through askFiles() to the virtual exec(),
 * while text, item and number questions share runInput(). ScriptedPrompts overrides these
 * questions: each call takes at most one queued answer, falls back to a default if there is none,
 * and then appends a record to asked_. Queued answers carry no kind, so they must be pushed in the
 * order in which the questions will come.
 */
#include "Prompts.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <functional>

#include "DialogPlacement.h"

namespace {
// Not owned. Whoever installs an object must install nullptr before that object dies, as
// ScopedPrompts does in its destructor, or get() would return a dangling reference.
Prompts* installed = nullptr;

// Gives the text stored as the answer in a message record. A button without a case here is written
// as its number, so QMessageBox::Open becomes "8192".
QString buttonText(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return QStringLiteral("Ok");
    case QMessageBox::Cancel: return QStringLiteral("Cancel");
    case QMessageBox::Yes: return QStringLiteral("Yes");
    case QMessageBox::No: return QStringLiteral("No");
    case QMessageBox::YesToAll: return QStringLiteral("YesToAll");
    case QMessageBox::NoToAll: return QStringLiteral("NoToAll");
    case QMessageBox::Save: return QStringLiteral("Save");
    case QMessageBox::Discard: return QStringLiteral("Discard");
    case QMessageBox::Abort: return QStringLiteral("Abort");
    case QMessageBox::Retry: return QStringLiteral("Retry");
    case QMessageBox::Ignore: return QStringLiteral("Ignore");
    case QMessageBox::Close: return QStringLiteral("Close");
    case QMessageBox::NoButton: return QStringLiteral("NoButton");
    default: return QString::number(static_cast<int>(b));
  }
}
}  // namespace

// The default object is built on the first call and kept, so installing nullptr brings the same
// one back.
Prompts& Prompts::get() {
  static Prompts standard;
  return installed ? *installed : standard;
}

// The previous object is not remembered: when an inner ScopedPrompts ends inside an outer one, the
// default is in force again, not the outer object.
void Prompts::install(Prompts* p) { installed = p; }

// Runs the box itself instead of passing it to exec(), so placeDialog() has no part in it. With
// only standard buttons, QMessageBox::exec() returns the value of the button, which is why the
// cast holds.
QMessageBox::StandardButton Prompts::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, title, text, buttons, parent);
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

namespace {

// The file dialogs as the static functions make them, but placed and sized
// as every other dialog (their own size cuts sizes and dates).
QStringList askFiles(Prompts& prompts, QWidget* parent, const QString& caption, const QString& dir,
                     const QString& filter, QString* selectedFilter, QFileDialog::FileMode mode,
                     QFileDialog::AcceptMode accept) {
  QFileDialog dialog(parent, caption, dir, filter);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
  // selectedFilter works both ways: a non-empty string preselects a filter here, and the chosen
  // one is written back after acceptance. A cancel leaves the caller's string as it was.
  if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
  // A virtual call on the object that was asked, so a subclass that overrides only exec() also
  // gets the file dialogs.
  if (prompts.exec(&dialog) != QDialog::Accepted) return QStringList();
  if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
  return dialog.selectedFiles();
}

}  // namespace

// A cancel yields an empty list, and value(0) turns that into an empty string where indexing would
// run out of range. The other single-path questions rely on the same.
QString Prompts::openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                              QString* selectedFilter) {
  return askFiles(*this, parent, caption, dir, filter, selectedFilter, QFileDialog::ExistingFile,
                  QFileDialog::AcceptOpen)
      .value(0);
}

QStringList Prompts::openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, QString* selectedFilter) {
  return askFiles(*this, parent, caption, dir, filter, selectedFilter, QFileDialog::ExistingFiles,
                  QFileDialog::AcceptOpen);
}

QString Prompts::saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                              QString* selectedFilter) {
  return askFiles(*this, parent, caption, dir, filter, selectedFilter, QFileDialog::AnyFile,
                  QFileDialog::AcceptSave)
      .value(0);
}

QString Prompts::existingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  return askFiles(*this, parent, caption, dir, QString(), nullptr, QFileDialog::Directory,
                  QFileDialog::AcceptOpen)
      .value(0);
}

QColor Prompts::colour(QWidget* parent, const QColor& initial, const QString& title) {
  return QColorDialog::getColor(initial, parent, title);
}

namespace {

// A window manager cuts a title wider than its window ("New admin… r
// password"): a short question is widened to show its title whole, with
// room for the frame's icon and buttons. Held by a guard as the toolkit's
// own helpers do: a parent closed meanwhile takes the dialog with it, and
// the question then counts as cancelled.
template <typename Read, typename T>
T runInput(QWidget* parent, const QString& title, const QString& label, bool* ok,
           const std::function<void(QInputDialog*)>& setUp, Read read, T cancelled) {
  // On the heap and not on the stack, because a dying parent deletes its children, which must not
  // happen to a local object.
  QPointer<QInputDialog> d = new QInputDialog(parent);
  d->setWindowTitle(title);
  d->setLabelText(label);
  // The caller's part: it sets the input mode, the limits and the start value before the dialog is
  // measured and shown.
  setUp(d);
  QFont bold = d->font();
  bold.setBold(true);
  // Measured in bold, with a quarter added and 140 pixels on top: a title 200 pixels wide needs
  // 200 * 5 / 4 + 140 = 390, so the label below asks for 360. The multiplication must come first,
  // since 5 / 4 alone is 1 in integers.
  const int need = QFontMetrics(bold).horizontalAdvance(title) * 5 / 4 + 140;
  const QScreen* screen = d->screen();
  // The dialog's layout sets its least size from its parts: the label asks
  // for the width.
  if (auto* text = d->findChild<QLabel*>())
    text->setMinimumWidth((screen ? std::min(need, screen->availableGeometry().width()) : need) - 30);
  // The pointer is tested after exec() has returned, as the dialog can vanish while it runs. Only
  // then may read() touch it.
  const bool accepted = d->exec() == QDialog::Accepted && d;
  if (ok) *ok = accepted;
  const T value = accepted ? read(d.data()) : cancelled;
  // Does nothing if the parent has already deleted the dialog, since the guard is then null.
  delete d.data();
  return value;
}

}  // namespace

// A cancel returns an empty string, which an accepted empty input returns as well; only *ok tells
// them apart.
QString Prompts::text(QWidget* parent, const QString& title, const QString& label, const QString& value, bool* ok,
                      QLineEdit::EchoMode mode) {
  return runInput(
      parent, title, label, ok,
      [&](QInputDialog* d) {
        d->setInputMode(QInputDialog::TextInput);
        d->setTextEchoMode(mode);
        d->setTextValue(value);
      },
      [](QInputDialog* d) { return d->textValue(); }, QString());
}

// A cancel returns the current item, so the caller must look at *ok to notice it. An index outside
// the list gives an empty start text.
QString Prompts::item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                      int current, bool editable, bool* ok) {
  return runInput(
      parent, title, label, ok,
      [&](QInputDialog* d) {
        d->setComboBoxItems(items);
        d->setComboBoxEditable(editable);
        d->setTextValue(items.value(current));
      },
      [](QInputDialog* d) { return d->textValue(); }, items.value(current));
}

int Prompts::integer(QWidget* parent, const QString& title, const QString& label, int value, int min, int max,
                     bool* ok) {
  return runInput(
      parent, title, label, ok,
      [&](QInputDialog* d) {
        d->setInputMode(QInputDialog::IntInput);
        // The range goes in before the value, because the spin box clamps a value to the range it
        // has at that moment.
        d->setIntRange(min, max);
        d->setIntValue(value);
      },
      [](QInputDialog* d) { return d->intValue(); }, value);
}

double Prompts::real(QWidget* parent, const QString& title, const QString& label, double value, double min,
                     double max, int decimals, bool* ok) {
  return runInput(
      parent, title, label, ok,
      [&](QInputDialog* d) {
        d->setInputMode(QInputDialog::DoubleInput);
        d->setDoubleRange(min, max);
        // The decimals too must precede the value: the spin box rounds what it is given to its
        // current number of decimals, so 0.125 set while it has two would lose its last digit.
        d->setDoubleDecimals(decimals);
        d->setDoubleValue(value);
      },
      [](QInputDialog* d) { return d->doubleValue(); }, value);
}

int Prompts::exec(QDialog* dialog) {
  if (!dialog) return QDialog::Rejected;
  // QDialog::exec() deletes a dialog that deletes itself on close before it
  // returns; every caller still reads it afterwards and owns it.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  placeDialog(dialog);
  return dialog->exec();
}

// Not virtual, but it calls the virtual message(), so an installed object receives it. The missing
// arguments come from the declaration in Prompts: an Ok button and no default button.
void Prompts::information(QWidget* parent, const QString& title, const QString& text) {
  message(parent, QMessageBox::Information, title, text);
}

void Prompts::warning(QWidget* parent, const QString& title, const QString& text) {
  message(parent, QMessageBox::Warning, title, text);
}

void Prompts::critical(QWidget* parent, const QString& title, const QString& text) {
  message(parent, QMessageBox::Critical, title, text);
}

// With its own defaults this offers Yes and No without a default button; ScriptedPrompts with an
// empty queue then answers No.
QMessageBox::StandardButton Prompts::question(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
  return message(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

// --- ScriptedPrompts ---

void ScriptedPrompts::pushButton(QMessageBox::StandardButton b) {
  Answer a;
  a.button = b;
  push(a);
}

// Fills both the single text and the list, so one push serves a question for one file or for
// several. More than one file needs push() with texts filled by hand.
void ScriptedPrompts::pushText(const QString& t) {
  Answer a;
  a.text = t;
  a.texts = QStringList{t};
  push(a);
}

// Sets the cancelled state for each kind of question at once, as it is not known here which one
// will take it: ok for inputs and files, the button for messages, the result for dialogs.
void ScriptedPrompts::pushCancel() {
  Answer a;
  a.ok = false;
  a.button = QMessageBox::Cancel;
  a.dialogResult = QDialog::Rejected;
  push(a);
}

void ScriptedPrompts::pushDialog(int result, std::function<void(QDialog*)> onDialog) {
  Answer a;
  a.dialogResult = result;
  a.onDialog = std::move(onDialog);
  push(a);
}

// Removes the oldest answer. With an empty queue it returns false and leaves *a untouched, so the
// caller's defaults stand.
bool ScriptedPrompts::take(Answer* a) {
  if (answers_.isEmpty()) return false;
  *a = answers_.takeFirst();
  return true;
}

QMessageBox::StandardButton ScriptedPrompts::message(QWidget*, QMessageBox::Icon icon,
                                                     const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
  Answer a;
  QMessageBox::StandardButton b = defaultButton;
  if (take(&a)) {
    // A queued button is returned as it is, without a check that the box offers it.
    b = a.button;
  } else if (b == QMessageBox::NoButton) {
    // Like a box closed with Escape: the escape button, else the first one.
    for (QMessageBox::StandardButton c : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok}) {
      // Tried in the order Cancel, No, Ok: Save, Discard and Cancel give Cancel, while Yes and No
      // give No.
      if (buttons & c) {
        b = c;
        break;
      }
    }
  }
  asked_.push_back({QStringLiteral("message"), title, text, buttonText(b), icon});
  return b;
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& caption, const QString& dir,
                                      const QString& filter, QString*) {
  Answer a;
  // The answer is read only if one was taken; an empty queue and a cancel both give an empty name.
  // The caller's filter string is not touched.
  const QString r = take(&a) && a.ok ? a.text : QString();
  asked_.push_back(
      {QStringLiteral("openFileName"), caption, QString(), r, QMessageBox::NoIcon, dir, filter});
  return r;
}

QStringList ScriptedPrompts::openFileNames(QWidget*, const QString& caption, const QString& dir,
                                           const QString& filter, QString*) {
  Answer a;
  const QStringList r = take(&a) && a.ok ? a.texts : QStringList();
  // The record holds a single string, so the names are joined with line breaks.
  asked_.push_back({QStringLiteral("openFileNames"), caption, QString(), r.join(QLatin1Char('\n')),
                    QMessageBox::NoIcon, dir, filter});
  return r;
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& caption, const QString&, const QString&,
                                      QString*) {
  Answer a;
  const QString r = take(&a) && a.ok ? a.text : QString();
  asked_.push_back({QStringLiteral("saveFileName"), caption, QString(), r});
  return r;
}

QString ScriptedPrompts::existingDirectory(QWidget*, const QString& caption, const QString&) {
  Answer a;
  const QString r = take(&a) && a.ok ? a.text : QString();
  asked_.push_back({QStringLiteral("existingDirectory"), caption, QString(), r});
  return r;
}

QColor ScriptedPrompts::colour(QWidget*, const QColor& initial, const QString& title) {
  Answer a;
  // A text that QColor cannot read gives an invalid colour, just as a cancel does. "red" is
  // recorded as "#ff0000", and an invalid colour as an empty string.
  const QColor r = take(&a) && a.ok ? QColor(a.text) : QColor();
  asked_.push_back(
      {QStringLiteral("colour"), title, initial.name(), r.isValid() ? r.name() : QString()});
  return r;
}

QString ScriptedPrompts::text(QWidget*, const QString& title, const QString& label, const QString& value,
                              bool* ok, QLineEdit::EchoMode) {
  Answer a;
  // An empty queue counts as acceptance of the given value, not as a cancel; only a queued answer
  // with ok false sets *ok to false.
  bool accepted = true;
  QString r = value;
  if (take(&a)) {
    accepted = a.ok;
    r = a.ok ? a.text : QString();
  }
  if (ok) *ok = accepted;
  asked_.push_back({QStringLiteral("text"), title, label, r});
  return r;
}

QString ScriptedPrompts::item(QWidget*, const QString& title, const QString& label, const QStringList& items,
                              int current, bool, bool* ok) {
  Answer a;
  bool accepted = true;
  // The index is checked first because operator[] requires a valid one; outside the list the
  // default is an empty string. A queued text is not compared with the items.
  QString r = current >= 0 && current < items.size() ? items[current] : QString();
  if (take(&a)) {
    accepted = a.ok;
    r = a.ok ? a.text : QString();
  }
  if (ok) *ok = accepted;
  asked_.push_back({QStringLiteral("item"), title, label, r});
  return r;
}

int ScriptedPrompts::integer(QWidget*, const QString& title, const QString& label, int value, int min, int max,
                             bool* ok) {
  Answer a;
  bool accepted = true;
  int r = value;
  if (take(&a)) {
    accepted = a.ok;
    r = a.ok ? a.text.toInt() : value;
  }
  // Clamped last, so the given value is held to the limits as well. With limits 1 to 10, "25"
  // becomes 10, and "abc", which toInt() reads as 0, becomes 1.
  r = qBound(min, r, max);
  if (ok) *ok = accepted;
  asked_.push_back({QStringLiteral("integer"), title, label, QString::number(r)});
  return r;
}

double ScriptedPrompts::real(QWidget*, const QString& title, const QString& label, double value, double min,
                             double max, int, bool* ok) {
  Answer a;
  bool accepted = true;
  double r = value;
  if (take(&a)) {
    accepted = a.ok;
    r = a.ok ? a.text.toDouble() : value;
  }
  r = qBound(min, r, max);
  if (ok) *ok = accepted;
  // Seventeen significant digits are enough to recover the exact double, so 0.1 is recorded as
  // 0.10000000000000001. The number of decimals is ignored and nothing is rounded.
  asked_.push_back({QStringLiteral("real"), title, label, QString::number(r, 'g', 17)});
  return r;
}

// The dialog's own exec() is not called, so no event loop waits here; onDialog does the user's
// part directly. It must leave the dialog alive, as it is still read afterwards.
int ScriptedPrompts::exec(QDialog* dialog) {
  if (dialog) dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  Answer a;
  int r = QDialog::Rejected;
  // Placed as for a person, so that a test sees the geometry one would get.
  placeDialog(dialog);
  if (take(&a)) {
    if (a.onDialog && dialog) a.onDialog(dialog);
    r = a.dialogResult;
  }
  // Recorded after onDialog has run: questions it sets off take the next queued answers and stand
  // before this one in asked_. The title is also the one the dialog has by then.
  asked_.push_back({QStringLiteral("exec"), dialog ? dialog->windowTitle() : QString(),
                    dialog ? dialog->objectName() : QString(), QString::number(r)});
  // Comes last, so that result() agrees with the returned code even if onDialog called accept() or
  // reject().
  if (dialog) dialog->setResult(r);
  return r;
}
