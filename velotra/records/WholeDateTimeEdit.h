// A date and time edit that also takes a date and time typed or pasted
// whole ("14 May 2024 09:30:00", "2024-05-14 09:30"). The plain edit reads
// keys section by section, a space or colon jumping to the next one, and
// turns such text into another moment without a word. Text it cannot read,
// or a moment outside its range, leaves the value as it was and is told
// through refused().
#pragma once

#include <QDateTimeEdit>

class WholeDateTimeEdit : public QDateTimeEdit {
  Q_OBJECT
 public:
  explicit WholeDateTimeEdit(QWidget* parent = nullptr);

  // The moment a text stands for: in the display format, as ISO 8601, in
  // the locale's forms or as "14 May 2024 09:30:00" (English month names
  // too); without a time, the day's start. Invalid when nothing reads it.
  QDateTime readText(const QString& text) const;

 signals:
  // After the edit has put its value back: the text typed and why it was
  // not taken.
  void refused(const QString& text, const QString& reason);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void takeTypedText();
  bool refusalPending = false;
};
