/*
 * Lets a date and time be typed as free text and settles its meaning when Return or Enter is
 * pressed or the focus leaves. Until then validate reports text the plain edit would reject as
 * merely unfinished. takeTypedText hands such text to readText, sets the value if it lies in the
 * allowed range and otherwise emits refused with the text and a reason.
 */
#include "WholeDateTimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

WholeDateTimeEdit::WholeDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent) {}

// The first form that fits wins, so the order matters: the widget's own format and the locale's
// come before the fixed ones, and each form is tried in the local language before English. Forms
// with a time precede bare dates, which get midnight: "2024-05-14" becomes 14 May 2024, 00:00.
// Empty or unmatched text gives an invalid value.
QDateTime WholeDateTimeEdit::readText(const QString& typed) const {
  const QString text = typed.simplified();
  if (text.isEmpty()) return {};
  const QLocale here = locale();
  const QLocale english = QLocale::c();
  QStringList forms{displayFormat(),
                    here.dateTimeFormat(QLocale::ShortFormat),
                    here.dateTimeFormat(QLocale::LongFormat),
                    QStringLiteral("d MMM yyyy HH:mm:ss"),
                    QStringLiteral("d MMM yyyy HH:mm"),
                    QStringLiteral("d MMMM yyyy HH:mm:ss"),
                    QStringLiteral("d MMMM yyyy HH:mm"),
                    QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                    QStringLiteral("yyyy-MM-dd HH:mm"),
                    QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
                    QStringLiteral("dd.MM.yyyy HH:mm:ss"),
                    QStringLiteral("dd.MM.yyyy HH:mm")};
  for (const QString& form : forms)
    for (const QLocale& l : {here, english}) {
      const QDateTime t = l.toDateTime(text, form);
      if (t.isValid()) return t;
    }
  const QStringList days{here.dateFormat(QLocale::ShortFormat), here.dateFormat(QLocale::LongFormat),
                         QStringLiteral("d MMM yyyy"), QStringLiteral("d MMMM yyyy"),
                         QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")};
  for (const QString& form : days)
    for (const QLocale& l : {here, english}) {
      const QDate d = l.toDate(text, form);
      if (d.isValid()) return QDateTime(d, QTime(0, 0));
    }
  return {};
}

// Any text may stand while it is typed; what it means is settled when the
// typing ends.
QValidator::State WholeDateTimeEdit::validate(QString& input, int& pos) const {
  // The base class may change the text and the cursor position. It works on copies, so rejected
  // text stays exactly as typed.
  QString copy = input;
  int at = pos;
  const QValidator::State state = QDateTimeEdit::validate(copy, at);
  if (state == QValidator::Invalid) return QValidator::Intermediate;
  input = copy;
  pos = at;
  return state;
}

void WholeDateTimeEdit::keyPressEvent(QKeyEvent* event) {
  const bool plainText = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) takeTypedText();
  // Characters go into the text as typed, separators included. A selection
  // whose cursor stands at its start (Ctrl+A, Shift+Home) is typed over as
  // one ending at the cursor is: the plain edit otherwise puts the whole
  // old text back after the first character.
  QLineEdit* edit = lineEdit();
  if (plainText && edit->hasSelectedText() && edit->cursorPosition() == edit->selectionStart())
    edit->setSelection(edit->selectionStart(), edit->selectedText().size());
  if (plainText)
    QAbstractSpinBox::keyPressEvent(event);
  else
    QDateTimeEdit::keyPressEvent(event);
}

void WholeDateTimeEdit::focusOutEvent(QFocusEvent* event) {
  // The text is taken first, before the base class ends the editing in its own way.
  takeTypedText();
  QDateTimeEdit::focusOutEvent(event);
}

void WholeDateTimeEdit::takeTypedText() {
  const QString text = lineEdit()->text();
  QString copy = text;
  int pos = lineEdit()->cursorPosition();
  // Text the plain edit accepts is left to it; only the rest needs reading here.
  if (QDateTimeEdit::validate(copy, pos) == QValidator::Acceptable) return;
  const QDateTime typed = readText(text);
  QString reason;
  if (!typed.isValid())
    reason = tr("It is not a date and time; type one as, for example, %1.")
                 .arg(textFromDateTime(QDateTime(QDate(2024, 5, 14), QTime(9, 30))));
  else if (typed < minimumDateTime())
    reason = tr("It lies before %1.").arg(textFromDateTime(minimumDateTime()));
  else if (typed > maximumDateTime())
    reason = tr("It lies after %1.").arg(textFromDateTime(maximumDateTime()));
  if (reason.isEmpty()) {
    setDateTime(typed);
    return;
  }
  // Return and the loss of focus may both end one typing.
  if (refusalPending) return;
  refusalPending = true;
  // The signal waits until the key or focus event is finished, so a receiver may open a message
  // box. Text and reason are captured by value because the field may change meanwhile.
  QTimer::singleShot(0, this, [this, text, reason] {
    refusalPending = false;
    emit refused(text, reason);
  });
}
