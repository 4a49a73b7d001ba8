// The device panel's form before any device is connected: object names and
// classes, pages, texts kept to the letter, initial states, fonts, locales
// and keyboard tracking, checked against a table written from the form's
// description (not from the code that builds it).
#include <QtTest>
#include <QtWidgets>

#include "DeviceControlDock.h"
#include "PageScrollArea.h"
#include "support_form.h"
#include "support_dock.h"

namespace {

struct Row {
  const char* name;
  const char* cls;
  const char* text;  // text, title or current item; nullptr: not checked
  bool enabled;
};

// A sample of every page and kind, with the texts whose spacing matters.
const Row kRows[] = {
    {"pushButton_BInfo", "QPushButton", "Get board info", true},
    {"pushButton_Import_file", "QPushButton", "   Load from file   ", true},
    {"radioButton_to", "QRadioButton", "To ", true},
    {"lineEdit_warning", "QLineEdit", "", false},
    {"checkBox_ApplyAll", "QCheckBox", "Apply settings to all channels", true},
    {"pushButton_HVPow0", "QPushButton", "OFF", true},
    {"pushButton_HVPow1", "QPushButton", "OFF", true},
    {"lineEdit_VMon1", "QLineEdit", nullptr, false},
    {"label_Led0", "QLabel", "", true},
    {"lineEdit_InRange", "QLineEdit", "1  Vpp", false},
    {"label_13", "QLabel", "Re-trigger protection time [\u03bcs]", true},
    {"label_PZ", "QLabel", "tau [\u03bcs]", false},
    {"label_43", "QLabel", "Total counts       ", false},
    {"groupBox_sat_inh_int", "QGroupBox", "Internal inhibit", false},
    {"gBox_Bline_Corr", "QGroupBox", "Baseline correction", false},
    {"groupBox_5", "QGroupBox", "Counters", false},
    {"comboBox_CoincType", "QComboBox", "Anti-coincidence", true},
    {"pushButton_DTPlot", "QPushButton", "Open coincidence settings tool", true},
    {"label_63", "QLabel", "TReset Level", true},
    {"groupBox_presets", "QGroupBox", "Presets", true},
    {"pushButton_disable_Preset", "QPushButton", "Disable all preset stop conditions", true},
    {"checkBox_save_spectra", "QCheckBox", "save spectra", false},
    {"textEditrun_info", "QTextEdit", nullptr, false},
    {"groupBox_Lists", "QGroupBox", "Lists ", true},
    {"comboBox_ListMode", "QComboBox", "Save lists locally", true},
    {"lineEdit_ListOutDir", "QLineEdit", "", false},
    {"lineEdit_sample_id", "QLineEdit", "", false},
    {"groupBox_MCS", "QGroupBox", "Multi-channel scaling", true},
    {"label_40", "QLabel", "Number of sweeps (0 = infinite)", true},
    {"groupBox_custom_params", "QGroupBox", "Enable custom parameters", true},
    {"label_16", "QLabel", "Register number (hex value)", true},
    {"lineEdit_value", "QLineEdit", "", false},
    {"lineEdit_status_w", "QLineEdit", "", false},
    {"pushButton_edit_config", "QPushButton", "Edit Current Configuration", true},
};

QString shownText(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  return QString();
}

}  // namespace

class FormTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    // The register page is there only for a user whose connection
    // information unlocks it.
    QVERIFY(docktest::writeUnlockingInfo(home.path()));
    dock = new DeviceControlDockWidget(&window);
  }
  void cleanupTestCase() { delete dock; }

  void dockFrame() {
    QCOMPARE(dock->objectName(), QStringLiteral("DeviceControlDockWidget"));
    QCOMPARE(dock->windowTitle(), QStringLiteral("Device settings"));
    // As narrow and as low as its frame and a scrolled page need, no fixed
    // least size: it leaves the plot beside it on a small screen.
    QCOMPARE(dock->minimumSize(), QSize(0, 0));
    QCOMPARE(dock->maximumSize(), QSize(1200, 900));
    QVERIFY(!dock->isFloating());
    QCOMPARE(dock->allowedAreas(), Qt::AllDockWidgetAreas);
  }

  void pagesInOrder() {
    auto* tabs = dock->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings"));
    QVERIFY(tabs);
    const QStringList names = {
        "tab_HV",           "tab_Input",      "tabEnergyFilter",    "tab_Coincidence",
        "tab_Gate_Inh",     "tab_RunControl", "tab_Output",         "tab_MCS",
        "tab_CustomParams", "tab_Advanced",   "tab_Config_advanced"};
    const QStringList titles = {
        "HV",     "Input", "Energy filter",   "Coincidence", "Gate-Inhibit", "Run control",
        "Output", "MCS",   "Custom settings", "Free Writes", "Advanced"};
    QCOMPARE(tabs->count(), names.size());
    for (int i = 0; i < tabs->count(); ++i) {
      QCOMPARE(tabs->widget(i)->objectName(), names[i]);
      QCOMPARE(tabs->tabText(i), titles[i]);
    }
    QCOMPARE(tabs->currentIndex(), 0);
  }

  // Every widget of the dock keeps its object name and its class, whichever
  // page or group builds it: the panel and the tests find them by name.
  void everyWidgetByItsName() {
    const auto u = docktest::form(dock);
    QVERIFY2(u->missing.isEmpty(), qPrintable(u->missing.join(QStringLiteral(", "))));
  }

  void widgetsTexts_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(sizeof kRows / sizeof kRows[0]); ++i) QTest::newRow(kRows[i].name) << i;
  }
  void widgetsTexts() {
    QFETCH(int, row);
    const Row& r = kRows[row];
    QWidget* w = dock->findChild<QWidget*>(QLatin1String(r.name));
    QVERIFY2(w, r.name);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), QString::fromLatin1(r.cls));
    if (r.text) QCOMPARE(shownText(w), QString::fromUtf8(r.text));
    // Its own state: an unchecked group box greys its children besides.
    QCOMPARE(!w->testAttribute(Qt::WA_ForceDisabled), r.enabled);
  }

  // Each time and current is read with its unit, after the form's words.
  void unitsBesideTheValues_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    const QString us = QStringLiteral(" [\u03bcs]");
    const QString uA = QStringLiteral(" [\u03bcA]");
    const char* times[][2] = {{"label_8", "Shaping time"},
                              {"label_11", "Rise time"},
                              {"label_12", "Flat top"},
                              {"label_26", "Inhibit/Gate length"},
                              {"label_28", "Coincidence window length"},
                              {"label_59", "PUR protection time"},
                              {"label_9", "Coincidence delay"},
                              {"label_10", "Inhibit time"},
                              {"label_22", "Inhibit time"},
                              {"label_35", "Start propagation delay"},
                              {"label_53", "Inhibit/Gate length"}};
    for (const auto& t : times)
      QTest::newRow(t[0]) << QString::fromLatin1(t[0]) << QString::fromLatin1(t[1]) + us;
    QTest::newRow("label_72") << QStringLiteral("label_72") << QStringLiteral("IMon") + uA;
    QTest::newRow("label_82") << QStringLiteral("label_82") << QStringLiteral("IMon") + uA;
  }
  void unitsBesideTheValues() {
    QFETCH(QString, label);
    QFETCH(QString, text);
    auto* l = dock->findChild<QLabel*>(label);
    QVERIFY2(l, qPrintable(label));
    QCOMPARE(l->text(), text);
  }

  // The states before the first refresh.
  void initialStates() {
    auto u = docktest::form(dock);
    QCOMPARE(u->spinBox_SCA_ULD->value(), 32767);
    QCOMPARE(u->spinBox_thr->value(), 80);
    QVERIFY(!u->spinBox_thr->isEnabled());
    QCOMPARE(u->doubleSpinBox_DCO->value(), 10.0);
    QCOMPARE(u->doubleSpinBox_FGain->text(), QStringLiteral("1.00000"));
    QCOMPARE(u->doubleSpinBox_FGain->singleStep(), 0.00001);
    QCOMPARE(u->horizontalSlider_FGain->maximum(), 120000);
    QCOMPARE(u->comboBox_Gain->currentIndex(), -1);
    QCOMPARE(u->comboBox_Gain->currentText(), QString());
    QVERIFY(u->checkBox_T->isChecked() && u->checkBox_E->isChecked());
    QVERIFY(!u->checkBox_F->isChecked() && !u->checkBox_keep_sat->isChecked() &&
            !u->checkBox_keep_skim->isChecked());
    QVERIFY(u->radioButton_from->isChecked() && u->radioButton_pos->isChecked());
    for (QGroupBox* g : dock->findChildren<QGroupBox*>())
      if (g->isCheckable()) QVERIFY2(!g->isChecked(), qPrintable(g->objectName()));
    QCOMPARE(u->spinBox_startbit->value(), 0);
    QCOMPARE(u->spinBox_stopbit->value(), 31);
    QCOMPARE(u->lineEdit_register->maxLength(), 4);
    QCOMPARE(u->lineEdit_value_2->maxLength(), 8);
    QCOMPARE(u->tableWidget->columnCount(), 5);
    QCOMPARE(u->tableWidget->horizontalHeaderItem(1)->text(), QStringLiteral("Register (0x)"));
    QCOMPARE(u->tableWidget->rowCount(), 0);
    QCOMPARE(u->groupBox_MCS->geometry(), QRect(69, 9, 681, 321));
    QVERIFY(u->label_Led0->styleSheet().contains(QLatin1String("background-color: grey;")));
    QCOMPARE(u->label_Led0->maximumSize(), QSize(24, 24));
    // The panel hides the run-mode group when it is built.
    QVERIFY(u->groupBox_Runmod->isHidden());
  }

  void fonts() {
    auto u = docktest::form(dock);
    QCOMPARE(u->groupBox_ChSettings->font().pointSize(), 10);
    QVERIFY(u->groupBox_ChSettings->font().bold());
    QCOMPARE(u->pushButton_Import_file->font().pointSize(), 9);
    QCOMPARE(u->pushButton_Copy->font().pointSize(), 8);
    QVERIFY(u->tabWidget_Settings->font().bold());
    // Page controls set 8 points plain; the listed ones inherit the bold.
    QVERIFY(!u->doubleSpinBox_k->font().bold());
    QVERIFY(u->spinBox_VSet0->font().bold());
    QVERIFY(u->comboBox_SMode->font().bold());
    QVERIFY(u->pushButton_jobs->font().bold());
    QCOMPARE(u->lineEdit_ListOutDir->font().pointSize(), 7);
  }

  // Decimal points whatever the language; typed values only when committed.
  void localesAndTracking() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto u = docktest::form(dock);
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(u->doubleSpinBox_k->locale(), uk);
    QCOMPARE(u->doubleSpinBox_trgho->locale(), us);
    QCOMPARE(u->spinBox_NSweeps->locale(), uk);
    QCOMPARE(u->doubleSpinBox_ftop->valueFromText(QStringLiteral("2.5")), 2.5);
    const QSet<QString> tracking = {
        "doubleSpinBox_sat_inh_ext", "dBox_bline_corr",  "doubleSpinBox_TotC", "doubleSpinBox_ROIC",
        "spinBox_lists_file_size",   "spinBox_startbit", "spinBox_stopbit"};
    for (QAbstractSpinBox* s : dock->findChildren<QAbstractSpinBox*>())
      QVERIFY2(s->keyboardTracking() == tracking.contains(s->objectName()),
               qPrintable(s->objectName()));
    QLocale::setDefault(QLocale::c());
  }

  // Last, as it shows the dock. Shown, no page fills its own background:
  // the tab widget's lighter page shows through the scroll area, as it did
  // before the pages scrolled.
  void pagesShowTheTabWidgetsBackground() {
    window.resize(1600, 900);
    window.setCentralWidget(new QWidget);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto areas = dock->findChildren<PageScrollArea*>();
    QVERIFY(areas.size() >= 10);
    QTabWidget* tabs = docktest::form(dock)->tabWidget_Settings;
    for (int i = 0; i < tabs->count(); ++i) tabs->setCurrentIndex(i);
    for (PageScrollArea* area : areas) {
      QVERIFY(area->widget());
      QVERIFY2(!area->widget()->autoFillBackground(), qPrintable(area->objectName()));
      QVERIFY(!area->viewport()->autoFillBackground());
    }
    window.hide();
  }

 private:
  QTemporaryDir home;
  QMainWindow window;
  DeviceControlDockWidget* dock = nullptr;
};

QTEST_MAIN(FormTest)
#include "test_form.moc"
