// The signal inspector's form: its widgets, with the object names the
// viewer and the tests find them by, built on a dock.
#pragma once

class QCheckBox;
class QComboBox;
class QDockWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;
class QCustomPlot;

namespace VARN {

struct OscilloscopeForm {
  void setupUi(QDockWidget* dock);

  QWidget* contents = nullptr;
  QGroupBox* groupBox_SignalInspector = nullptr;
  QCustomPlot* widget_Plot = nullptr;
  QLabel *label_25 = nullptr, *label_end_slider = nullptr, *label_ini_slider = nullptr;
  QSlider* DCO_Slider = nullptr;
  QGroupBox* groupBox_8 = nullptr;
  QCheckBox *checkBox_AutoTrig = nullptr, *checkBox_SelfTrig = nullptr,
            *checkBox_NeighTrig = nullptr, *checkBox_GPIOTrig = nullptr,
            *checkBox_UnsatTrig = nullptr, *checkBox_OvsatTrig = nullptr,
            *checkBox_InhTrig = nullptr;
  QGroupBox *groupBox_9 = nullptr, *groupBox_10 = nullptr;
  QLabel *label_5 = nullptr, *label_6 = nullptr, *label_8 = nullptr, *label_7 = nullptr;
  QComboBox *comboBox_a1 = nullptr, *comboBox_a2 = nullptr, *comboBox_d1 = nullptr,
            *comboBox_d2 = nullptr;
  QGroupBox* groupBox_MONOUT = nullptr;
  QLabel* label_48 = nullptr;
  QComboBox* comboBox_MONOUT = nullptr;
  QCheckBox* checkBox_autosave = nullptr;
  QLineEdit* lineEdit_warning = nullptr;
  QCheckBox *checkBox_c1 = nullptr, *checkBox_c2 = nullptr;
  QComboBox *comboBox_cursor1 = nullptr, *comboBox_cursor2 = nullptr;
  QGroupBox* groupBox_7 = nullptr;
  QLineEdit *lineEdit_x1 = nullptr, *lineEdit_y1 = nullptr, *lineEdit_x2 = nullptr,
            *lineEdit_y2 = nullptr, *lineEdit_Dx = nullptr, *lineEdit_Dy = nullptr;
  QLabel* label_3 = nullptr;  // "DX"
  QGroupBox* groupBox_6 = nullptr;
  QLabel *label = nullptr, *label_27 = nullptr;
  QSpinBox* spinBox_reclen = nullptr;
  QComboBox* comboBox_PreTrg = nullptr;
  QGroupBox* groupBox_ESkim = nullptr;
  QLabel *label_28 = nullptr, *label_29 = nullptr;
  QSpinBox *spinBox_ESkimL = nullptr, *spinBox_ESkimU = nullptr;
  QPushButton *pushButton_Start = nullptr, *pushButton_Stop = nullptr, *pushButton_Single = nullptr;
  QCheckBox* checkBox_replot = nullptr;
};

}  // namespace VARN
