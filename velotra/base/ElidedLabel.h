// A label that never widens its window: it asks for the room its whole text
// needs, takes less when there is less, and then shows the text cut with
// "…" (rich text keeps its colours) and the whole text as its tool tip.
// A label may also be given a shorter form of its text, which it shows
// instead when the whole text has no room (cut in turn when even that has
// none). text() and setText() are QLabel's: the text itself is never changed.
#pragma once

#include <QLabel>
#include <memory>

class QTextDocument;

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // True when the text is not shown whole at the label's present width.
  bool isElided() const;
  // Plain text, shown in place of the present text when that does not fit;
  // a later setText() drops it (set it after the text).
  void setShortText(const QString& text);
  // What the label shows now, as plain text: the text, the short form or
  // either cut with "…".
  QString shownText() const;
  // The least widths that show the text whole, and its short form (the
  // text's without one).
  int wholeWidth() const;
  int shortWidth() const;
  // A width to ask for instead of the whole text's, for the present text;
  // -1 (or a later setText()) asks for the whole text's again.
  void setPreferredWidth(int width);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Where the text goes, and what is drawn there when the text is cut.
  QRect room() const;
  std::unique_ptr<QTextDocument> shown() const;

  QString shortText_;
  QString shortFor_;  // the text it stands for
  int preferred_ = -1;
  QString preferredFor_;
};
