#include "OscilloscopeForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "ContentScrollArea.h"

namespace VARN {

namespace {

template <class W, class... A>
W* make(QWidget* parent, const char* name, A&&... args) {
  auto* w = new W(std::forward<A>(args)..., parent);
  w->setObjectName(QLatin1String(name));
  return w;
}

QLabel* textLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = make<QLabel>(parent, name);
  l->setText(text);
  return l;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text) {
  auto* c = make<QCheckBox>(parent, name);
  c->setText(text);
  return c;
}

QLineEdit* readout(QWidget* parent, const char* name) {
  auto* e = make<QLineEdit>(parent, name);
  e->setReadOnly(true);
  // Wide enough for the widest reading, a full-scale negative sample with
  // its two decimals, as the line edit lays its text out.
  QStyleOptionFrame frame;
  frame.initFrom(e);
  frame.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, e);
  const QFontMetrics fm = e->fontMetrics();
  const QSize text(fm.horizontalAdvance(QStringLiteral("-32768.00")) + 2 * 2 + 1, fm.height());
  e->setFixedWidth(e->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, e).width());
  return e;
}

// The form's content: never smaller than the form's least size, nor than
// what its controls need (a minimum size set on it would replace the
// latter).
class FormContents : public QWidget {
 public:
  using QWidget::QWidget;
  QSize minimumSizeHint() const override {
    return QWidget::minimumSizeHint().expandedTo(QSize(762, 558));
  }
};

}  // namespace

void OscilloscopeForm::setupUi(QDockWidget* dock) {
  dock->setObjectName(QStringLiteral("digitalOscilloscope"));
  dock->setWindowTitle(QObject::tr("Signal inspector"));
  dock->resize(800, 623);
  dock->setFloating(false);
  // The form's least size is its content's, inside the scroll area below:
  // on the dock itself it would hold the main window taller than a low
  // screen when the inspector is docked beside the device settings.
  contents = new FormContents(dock);
  contents->setObjectName(QStringLiteral("dockWidgetContents"));
  auto* top = new QHBoxLayout(contents);

  // The plot with the cursors beneath it.
  groupBox_SignalInspector = make<QGroupBox>(contents, "groupBox_SignalInspector");
  auto* plotColumn = new QVBoxLayout(groupBox_SignalInspector);
  auto* plotRow = new QHBoxLayout;
  widget_Plot = make<QCustomPlot>(groupBox_SignalInspector, "widget_Plot");
  widget_Plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  plotRow->addWidget(widget_Plot, 1);
  auto* sliderColumn = new QVBoxLayout;
  label_25 = textLabel(groupBox_SignalInspector, "label_25", QObject::tr("DC-offset"));
  label_end_slider =
      textLabel(groupBox_SignalInspector, "label_end_slider", QStringLiteral("100%"));
  DCO_Slider = make<QSlider>(groupBox_SignalInspector, "DCO_Slider", Qt::Vertical);
  DCO_Slider->setRange(0, 100);
  DCO_Slider->setSingleStep(1);
  DCO_Slider->setPageStep(1);
  DCO_Slider->setTickPosition(QSlider::TicksBothSides);
  DCO_Slider->setTickInterval(5);
  label_ini_slider = textLabel(groupBox_SignalInspector, "label_ini_slider", QStringLiteral("0%"));
  sliderColumn->addWidget(label_25);
  sliderColumn->addWidget(label_end_slider);
  sliderColumn->addWidget(DCO_Slider, 1, Qt::AlignHCenter);
  sliderColumn->addWidget(label_ini_slider);
  plotRow->addLayout(sliderColumn);
  plotColumn->addLayout(plotRow, 1);

  groupBox_7 = make<QGroupBox>(groupBox_SignalInspector, "groupBox_7");
  auto* cursors = new QGridLayout(groupBox_7);
  checkBox_c1 = check(groupBox_7, "checkBox_c1", QObject::tr("Cursor 1"));
  checkBox_c2 = check(groupBox_7, "checkBox_c2", QObject::tr("Cursor 2"));
  comboBox_cursor1 = make<QComboBox>(groupBox_7, "comboBox_cursor1");
  comboBox_cursor1->addItems({QStringLiteral("AProbe1"), QStringLiteral("AProbe2"),
                              QStringLiteral("DProbe1"), QStringLiteral("DProbe2")});
  comboBox_cursor2 = make<QComboBox>(groupBox_7, "comboBox_cursor2");
  comboBox_cursor2->addItems({QStringLiteral("AProbe1"), QStringLiteral("Aprobe2"),
                              QStringLiteral("DProbe1"), QStringLiteral("DProbe2")});
  lineEdit_x1 = readout(groupBox_7, "lineEdit_x1");
  lineEdit_y1 = readout(groupBox_7, "lineEdit_y1");
  lineEdit_x2 = readout(groupBox_7, "lineEdit_x2");
  lineEdit_y2 = readout(groupBox_7, "lineEdit_y2");
  lineEdit_Dx = readout(groupBox_7, "lineEdit_Dx");
  lineEdit_Dy = readout(groupBox_7, "lineEdit_Dy");
  label_3 = textLabel(groupBox_7, "label_3", QObject::tr("DX"));
  cursors->addWidget(checkBox_c1, 0, 0);
  cursors->addWidget(comboBox_cursor1, 0, 1);
  cursors->addWidget(textLabel(groupBox_7, "label_x1", QObject::tr("X1")), 0, 2);
  cursors->addWidget(lineEdit_x1, 0, 3);
  cursors->addWidget(textLabel(groupBox_7, "label_y1", QObject::tr("Y1")), 0, 4);
  cursors->addWidget(lineEdit_y1, 0, 5);
  cursors->addWidget(label_3, 0, 6);
  cursors->addWidget(lineEdit_Dx, 0, 7);
  cursors->addWidget(checkBox_c2, 1, 0);
  cursors->addWidget(comboBox_cursor2, 1, 1);
  cursors->addWidget(textLabel(groupBox_7, "label_x2", QObject::tr("X2")), 1, 2);
  cursors->addWidget(lineEdit_x2, 1, 3);
  cursors->addWidget(textLabel(groupBox_7, "label_y2", QObject::tr("Y2")), 1, 4);
  cursors->addWidget(lineEdit_y2, 1, 5);
  cursors->addWidget(textLabel(groupBox_7, "label_dy", QObject::tr("DY [%]")), 1, 6);
  cursors->addWidget(lineEdit_Dy, 1, 7);
  plotColumn->addWidget(groupBox_7);
  top->addWidget(groupBox_SignalInspector, 1);

  // The settings column.
  auto* side = new QVBoxLayout;
  groupBox_8 = make<QGroupBox>(contents, "groupBox_8");
  groupBox_8->setTitle(QObject::tr("Trigger sources"));
  auto* triggers = new QGridLayout(groupBox_8);
  checkBox_AutoTrig = check(groupBox_8, "checkBox_AutoTrig", QObject::tr("Auto"));
  checkBox_SelfTrig = check(groupBox_8, "checkBox_SelfTrig", QObject::tr("Self"));
  checkBox_NeighTrig = check(groupBox_8, "checkBox_NeighTrig", QObject::tr("Neighbour ch"));
  checkBox_GPIOTrig = check(groupBox_8, "checkBox_GPIOTrig", QObject::tr("External"));
  checkBox_UnsatTrig = check(groupBox_8, "checkBox_UnsatTrig", QObject::tr("Undersat"));
  checkBox_OvsatTrig = check(groupBox_8, "checkBox_OvsatTrig", QObject::tr("Oversat"));
  checkBox_InhTrig = check(groupBox_8, "checkBox_InhTrig", QObject::tr("Inhibit (any)"));
  QCheckBox* boxes[] = {checkBox_AutoTrig, checkBox_SelfTrig,  checkBox_NeighTrig,
                        checkBox_GPIOTrig, checkBox_UnsatTrig, checkBox_OvsatTrig,
                        checkBox_InhTrig};
  for (int i = 0; i < 7; ++i) triggers->addWidget(boxes[i], i / 2, i % 2);
  side->addWidget(groupBox_8);

  groupBox_9 = make<QGroupBox>(contents, "groupBox_9");
  groupBox_9->setTitle(QObject::tr("Analog traces"));
  auto* analog = new QGridLayout(groupBox_9);
  label_5 = textLabel(groupBox_9, "label_5", QObject::tr("AProbe 1"));
  comboBox_a1 = make<QComboBox>(groupBox_9, "comboBox_a1");
  label_6 = textLabel(groupBox_9, "label_6", QObject::tr("AProbe 2"));
  comboBox_a2 = make<QComboBox>(groupBox_9, "comboBox_a2");
  analog->addWidget(label_5, 0, 0);
  analog->addWidget(comboBox_a1, 0, 1);
  analog->addWidget(label_6, 1, 0);
  analog->addWidget(comboBox_a2, 1, 1);
  side->addWidget(groupBox_9);

  groupBox_10 = make<QGroupBox>(contents, "groupBox_10");
  groupBox_10->setTitle(QObject::tr("Digital traces"));
  auto* digital = new QGridLayout(groupBox_10);
  label_8 = textLabel(groupBox_10, "label_8", QObject::tr("DProbe 1"));
  comboBox_d1 = make<QComboBox>(groupBox_10, "comboBox_d1");
  label_7 = textLabel(groupBox_10, "label_7", QObject::tr("DProbe 2"));
  comboBox_d2 = make<QComboBox>(groupBox_10, "comboBox_d2");
  digital->addWidget(label_8, 0, 0);
  digital->addWidget(comboBox_d1, 0, 1);
  digital->addWidget(label_7, 1, 0);
  digital->addWidget(comboBox_d2, 1, 1);
  side->addWidget(groupBox_10);

  groupBox_MONOUT = make<QGroupBox>(contents, "groupBox_MONOUT");
  groupBox_MONOUT->setTitle(QObject::tr("MON-OUT"));
  groupBox_MONOUT->setCheckable(true);
  groupBox_MONOUT->setChecked(false);
  auto* monout = new QHBoxLayout(groupBox_MONOUT);
  label_48 = textLabel(groupBox_MONOUT, "label_48", QObject::tr("Mon probe"));
  comboBox_MONOUT = make<QComboBox>(groupBox_MONOUT, "comboBox_MONOUT");
  monout->addWidget(label_48);
  monout->addWidget(comboBox_MONOUT, 1);
  side->addWidget(groupBox_MONOUT);

  groupBox_6 = make<QGroupBox>(contents, "groupBox_6");
  groupBox_6->setTitle(QObject::tr("General settings"));
  auto* general = new QGridLayout(groupBox_6);
  label = make<QLabel>(groupBox_6, "label");
  label->setText(QObject::tr("Record length"));
  spinBox_reclen = make<QSpinBox>(groupBox_6, "spinBox_reclen");
  spinBox_reclen->setKeyboardTracking(false);
  spinBox_reclen->setSingleStep(10);
  label_27 = make<QLabel>(groupBox_6, "label_27");
  label_27->setText(QObject::tr("Pre trigger"));
  comboBox_PreTrg = make<QComboBox>(groupBox_6, "comboBox_PreTrg");
  comboBox_PreTrg->addItems({QObject::tr("Short"), QObject::tr("Medium"), QObject::tr("Long")});
  general->addWidget(label, 0, 0);
  general->addWidget(spinBox_reclen, 0, 1);
  general->addWidget(label_27, 1, 0);
  general->addWidget(comboBox_PreTrg, 1, 1);
  groupBox_ESkim = make<QGroupBox>(groupBox_6, "groupBox_ESkim");
  groupBox_ESkim->setTitle(QObject::tr("Energy skim"));
  groupBox_ESkim->setCheckable(true);
  groupBox_ESkim->setChecked(false);
  auto* skim = new QGridLayout(groupBox_ESkim);
  label_28 = make<QLabel>(groupBox_ESkim, "label_28");
  label_28->setText(QObject::tr("LLD [chan]"));
  label_29 = make<QLabel>(groupBox_ESkim, "label_29");
  label_29->setText(QObject::tr("ULD [chan]"));
  spinBox_ESkimL = make<QSpinBox>(groupBox_ESkim, "spinBox_ESkimL");
  spinBox_ESkimU = make<QSpinBox>(groupBox_ESkim, "spinBox_ESkimU");
  for (QSpinBox* s : {spinBox_ESkimL, spinBox_ESkimU}) {
    s->setRange(0, 32767);
    s->setKeyboardTracking(false);
  }
  spinBox_ESkimU->setValue(32767);
  skim->addWidget(label_28, 0, 0);
  skim->addWidget(spinBox_ESkimL, 0, 1);
  skim->addWidget(label_29, 1, 0);
  skim->addWidget(spinBox_ESkimU, 1, 1);
  general->addWidget(groupBox_ESkim, 2, 0, 1, 2);
  side->addWidget(groupBox_6);

  auto* buttons = new QHBoxLayout;
  pushButton_Start = make<QPushButton>(contents, "pushButton_Start");
  pushButton_Start->setText(QObject::tr("START"));
  pushButton_Stop = make<QPushButton>(contents, "pushButton_Stop");
  pushButton_Stop->setText(QObject::tr("STOP"));
  pushButton_Single = make<QPushButton>(contents, "pushButton_Single");
  pushButton_Single->setText(QObject::tr("SINGLE PLOT"));
  buttons->addWidget(pushButton_Start);
  buttons->addWidget(pushButton_Stop);
  buttons->addWidget(pushButton_Single);
  side->addLayout(buttons);
  checkBox_replot = check(contents, "checkBox_replot", QObject::tr("Auto replot"));
  checkBox_replot->setChecked(true);
  checkBox_autosave = check(contents, "checkBox_autosave", QObject::tr("Enable waveform dump"));
  side->addWidget(checkBox_replot);
  side->addWidget(checkBox_autosave);
  lineEdit_warning = make<QLineEdit>(contents, "lineEdit_warning");
  lineEdit_warning->setEnabled(false);
  lineEdit_warning->setAlignment(Qt::AlignCenter);
  side->addWidget(lineEdit_warning);
  side->addStretch(1);
  top->addLayout(side);
  // On a screen lower than the form, floating or docked, it scrolls inside
  // the dock rather than reaching past the screen's edge.
  auto* area = new ContentScrollArea(dock);
  area->setObjectName(QStringLiteral("dockWidgetScroll"));
  area->setWidget(contents);
  dock->setWidget(area);
}

}  // namespace VARN
