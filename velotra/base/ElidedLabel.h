// A label that never widens its window: it asks for the room its whole text
// needs, takes less when there is less, and then shows the text cut with
// "…" (rich text keeps its colours) and the whole text as its tool tip.
// text() and setText() are QLabel's: the text itself is never changed.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;
  // True when the text is shown cut at the label's present width.
  bool isElided() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};
