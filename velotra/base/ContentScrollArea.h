// A scroll area for the pages of a form: it asks for the room its whole
// content needs, so that a window shows the pages unscrolled wherever the
// screen has that room, and scrolls them only on a screen too small for
// them (a plain scroll area asks for a fixed small size instead).
#pragma once

#include <QScrollArea>

class ContentScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  explicit ContentScrollArea(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // An area that never scrolls sideways is never narrower than what its
  // content needs, its vertical bar beside it.
  QSize minimumSizeHint() const override;
  // The content's hint changed: so has this area's, which a plain scroll
  // area tells no one (the layouts around it would keep the old one).
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Puts content, where it stands in its parent's layout, into a new area
  // without a frame; the area is returned.
  static ContentScrollArea* wrap(QWidget* content);
};
