#include "OscilloscopeForm.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>

namespace VARN {

namespace {

// Wide enough for the widest reading, a full-scale negative sample with
// its two decimals, as the line edit lays its text out.
void fitReadout(QLineEdit* e) {
  QStyleOptionFrame frame;
  frame.initFrom(e);
  frame.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, e);
  const QFontMetrics fm = e->fontMetrics();
  const QSize text(fm.horizontalAdvance(QStringLiteral("-32768.00")) + 2 * 2 + 1, fm.height());
  e->setFixedWidth(e->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, e).width());
}

}  // namespace

// The form's least size is its content's, inside the scroll area: on the
// dock itself it would hold the main window taller than a low screen when
// the inspector is docked beside the device settings. On a screen lower
// than the form, floating or docked, it scrolls inside the dock rather than
// reaching past the screen's edge.
void OscilloscopeForm::setupUi(QDockWidget* dock) {
  ::Ui::OscilloscopeForm::setupUi(dock);
  for (QLineEdit* e :
       {lineEdit_x1, lineEdit_y1, lineEdit_x2, lineEdit_y2, lineEdit_Dx, lineEdit_Dy})
    fitReadout(e);
}

}  // namespace VARN
