// The preferences dialog through its real widgets, on the user's real
// settings file in the test program's private home: every key with its
// default and another value, edge values, the frame's cycles and signals,
// users support, colour buttons and the spectrum page's visibility.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "Languages.h"
#include "PreferenceDialog.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "VelotraTestSupport.h"
#include "support_preferences.h"

using namespace prefs_test;

namespace {

// One row of the settings table: the key, the value OK must write for it into an empty store, the
// object name of its widget, and a second value to set there. The second value has to differ from
// the default, or a widget that is not saved would go unnoticed. The C++ types matter as well,
// since sameValue compares by the type of the expected value.
struct KeyCase {
  QString key;
  QVariant defaultValue;
  QString widget;
  QVariant other;
};

// mkpath also succeeds for a folder that exists, so repeated calls give the same path and keep
// what is in it.
QString tempFolder(const QString& name) {
  const QString path = velotra_test::privateHome() + QStringLiteral("/keys/") + name;
  QDir().mkpath(path);
  return path;
}

// Every key of the five pages, with its default, its widget and another value.
QVector<KeyCase> keyTable() {
  QVector<KeyCase> t;
  const QString p = QStringLiteral("preferences/program/");
  const QString logo = tempFolder(QStringLiteral("logo")) + QStringLiteral("/logo.png");
  // The picture is made once and found again by later calls of keyTable.
  if (!QFileInfo::exists(logo)) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(logo);
  }
  // Another language can only be chosen once a second one is offered.
  if (offeredLanguages().size() > 1)
    t += {{p + "language", "TOVRIN_en.qm", "comboBoxProgramLanguage",
           QString::fromLatin1(offeredLanguages()[1].catalogue)}};
  // For a radio button the row names the button to be checked for the other value, because
  // setWidget ignores the value itself: "right" goes with radioButtonReportLogoRight, and false
  // for usestandardcontextmenu with radioButtonUseFloatingToolbar.
  t += {{p + "locales", "C", "comboBoxProgramLocale", "de_DE"},
        {p + "usemetroiconstyle", false, "radioButtonUseMetroIcons", true},
        {p + "iconscolorschema", 0, "comboBoxIconsColorSchema", 2},
        {p + "usetextonicons", false, "checkBoxUseTextOnIcons", true},
        {p + "usestandardcontextmenu", true, "radioButtonUseFloatingToolbar", false},
        {p + "reportuncfactor", 1.0, "doubleSpinBoxReportUncFactor", 2.5},
        {p + "reportlogoinc", false, "groupBoxReportLogo", true},
        {p + "reportlogopos", "left", "radioButtonReportLogoRight", "right"},
        {p + "reportlogosize", 20, "spinBoxReportLogoSize", 35},
        {p + "reportlogofile", ":/main/icons/main/QuestionMark.png", "pushButtonReportLogo", logo},
        {p + "acquisitionFinishMessage", true, "checkBoxProgramAcqFinish", false}};
  const QString m = QStringLiteral("preferences/model/");
  // Numbers are written as 0.0 or 2.5 where the setting is a real number, so that sameValue
  // compares them as doubles; a plain 0 would select the integer comparison.
  t += {{m + "defaultDetector", 1, "comboBoxDefDetType", 15},
        {m + "continuumtype", 0, "radioButtonContModelFullSpct", 1},
        {m + "fullspectrumcontinuum", 8, "comboContModelFullSpct", 3},
        {m + "singletcontinuum", 1, "comboContModelSinglet", 2},
        {m + "multipletcontinuum", 2, "comboContModelMultiplet", 1},
        {m + "roi/singletcolor", QColor("#0000ff"), "toolButtonModelRoiSingletColor",
         QColor("#102030")},
        {m + "roi/multipletcolor", QColor("#cccc00"), "toolButtonModelRoiMultipletColor",
         QColor("#203040")},
        {m + "roi/manuallyaddedcolor", QColor("#ffff00"), "toolButtonModelRoiManualAddedColor",
         QColor("#304050")},
        {m + "roi/centroidmethod", 1, "comboBoxModelRoiCentMethod", 3},
        {m + "peak/notIDprefix", "not ID", "lineEditModelPeakNotID", "unknown"},
        {m + "peak/labelangle", 0.0, "doubleSpinBoxModelPeakAngle", 45.0},
        {m + "peak/color", QColor("#000000"), "toolButtonModelPeakColor", QColor("#405060")},
        {m + "peak/colorNotID", QColor("#000000"), "toolButtonModelPeakColorNotID",
         QColor("#506070")},
        {m + "peak/colorBalloonText", QColor("#000000"), "toolButtonModelPeakBaloonColorText",
         QColor("#607080")},
        {m + "peak/colorBalloonBack", QColor("#6495ed"), "toolButtonModelPeakBaloonColorBack",
         QColor("#708090")},
        {m + "peak/colorBalloonTransparency", 20, "spinBoxModelPeakBaloonTransparency", 55},
        {m + "units/mass", 0, "comboBoxModelUnitsMass", 2},
        {m + "units/volume", 0, "comboBoxModelUnitsVolume", 4},
        {m + "units/activity", 0, "comboBoxModelUnitsActivity", 5},
        {m + "mda/fwhmfactor", 2.5, "doubleSpinBoxModelMdaFwhmFactor", 4.0},
        {m + "procedures/requestSampleData", false, "checkBoxModelProceduresRequestSampleEdit",
         true}};
  // These three arrays are read with one index: 2 joins the group "efficiency", the widget prefix
  // "eff" and checkEffCalUseBox. The check boxes are listed in full because the last name does not
  // follow the pattern of the other two.
  const char* const plots[] = {"energy", "fwhm", "efficiency"};
  const char* const prefixes[] = {"energy", "fwhm", "eff"};
  const char* const framed[] = {"checkBoxEnCalUseBox", "checkBoxFwhmCalUseBox",
                                "checkEffCalUseBox"};
  for (int i = 0; i < 3; ++i) {
    const QString g = QStringLiteral("preferences/calibrationplots/%1/").arg(plots[i]);
    const QString w = QString::fromLatin1(prefixes[i]);
    // The efficiency plot has defaults of its own: red markers, a black line and font size 10,
    // against black, red and 8 on the other two.
    const bool eff = i == 2;
    // The index ends each colour, so the three plots get different ones: the marker colour is
    // #11aa00, #11aa01 and #11aa02. A colour saved into the wrong group then fails the comparison.
    const QString n = QString::number(i);
    t += {{g + "markers/type", 5, w + "MarkerTypeComboBox", 7},
          {g + "markers/size", 3, w + "MarkerSizeSpinBox", 9},
          {g + "markers/color", eff ? QColor("#ff0000") : QColor("#000000"),
           w + "MarkerColorToolButton", QColor("#11aa0" + n)},
          {g + "line/type", 1, w + "LineTypeComboBox", 2},
          {g + "line/size", 1, w + "LineWidthSpinBox", 4},
          {g + "line/color", eff ? QColor("#000000") : QColor("#ff0000"), w + "LineColorToolButton",
           QColor("#22bb0" + n)},
          {g + "framedplot", false, framed[i], true},
          {g + "fontsize", eff ? 10 : 8, w + "CalFontSizeSpinBox", 14},
          {g + "plotbackcolortop", QColor("#ffffff"), w + "ToolButtonBackColorTop",
           QColor("#33cc0" + n)},
          {g + "plotbackcolorbottom", QColor("#0000ff"), w + "ToolButtonBackColorBottom",
           QColor("#44dd0" + n)}};
  }
  const QString s = QStringLiteral("preferences/spectrumplot/");
  t += {{s + "scaleType", 0, "comboBoxSpectPlotScale", 1},
        {s + "framedplot", false, "checkBoxSpectUseBox", true},
        {s + "fontsize", 12, "spectrumFontSizeSpinBox", 16},
        {s + "backcolor1", QColor("#0055ff"), "toolButtonSpectPlotBackColor1", QColor("#aa0000")},
        {s + "backcolor2", QColor("#ffffff"), "toolButtonSpectPlotBackColor2", QColor("#00aa00")},
        {s + "spectrum/plot/xgrid", false, "checkBoxSpectPlotGridX", true},
        {s + "spectrum/plot/ygrid", false, "checkBoxSpectPlotGridY", true}};
  // What differs from curve to curve: the settings group, the prefix of its widget names, the
  // defaults, and in otherLine a line type that is not the default. The group and the prefix are
  // separate because they do not always match, as with "fit/peak" and "fitPeak".
  struct Curve {
    const char* group;
    const char* widgets;
    int markerType;
    QColor markerColour;
    int lineType, lineSize;
    QColor lineColour;
    int otherLine;
  };
  const Curve curves[] = {
      {"spectrum", "spectrum", 0, QColor("#000000"), 3, 1, QColor("#000000"), 1},
      {"fit", "fit", 0, QColor("#000000"), 1, 2, QColor("#ff0000"), 5},
      {"fit/peak", "fitPeak", 0, QColor("#ff0000"), 2, 2, QColor("#ff0000"), 4},
      {"continuum", "cont", 0, QColor("#000000"), 4, 2, QColor("#800080"), 2},
      {"residuals", "resid", 5, QColor("#000000"), 0, 2, QColor("#000000"), 1}};
  int k = 0;
  for (const Curve& c : curves) {
    const QString g = s + c.group + QLatin1Char('/');
    const QString w = QString::fromLatin1(c.widgets);
    // Numbers the curves from 0 to 4, again to tell their colours apart: the residuals, last in
    // the list, get #5500e4 for markers and #6600f4 for the line.
    const QString n = QString::number(k++);
    // Marker type 5 occurs for the residuals alone, so the test for 5 picks their values: type 8
    // as the other one and default size 2. The remaining curves start at type 0 and size 1 and
    // change to type 7.
    t += {{g + "markers/type", c.markerType, w + "MarkerTypeComboBox", c.markerType == 5 ? 8 : 7},
          {g + "markers/size", c.markerType == 5 ? 2 : 1, w + "MarkerSizeSpinBox", 6},
          {g + "markers/color", c.markerColour, w + "MarkerColorToolButton", QColor("#5500e" + n)},
          {g + "line/type", c.lineType, w + "LineTypeComboBox", c.otherLine},
          {g + "line/size", c.lineSize, w + "LineWidthSpinBox", 5},
          {g + "line/color", c.lineColour, w + "LineColorToolButton", QColor("#6600f" + n)}};
  }
  t += {{s + "residuals/hline/type", 2, "residGuideTypeComboBox", 1},
        {s + "residuals/hline/value", 3.0, "residGuideAtSpinBox", 7.5},
        {s + "residuals/hline/color", QColor("#0000ff"), "residGuideColorToolButton",
         QColor("#778899")},
        {s + "cursors/type", 0, "comboBoxSpectCursorType", 5},
        {s + "cursors/color", QColor("#ff0000"), "toolButtonSpectCursorColor", QColor("#00aa55")},
        {s + "cursors/usemultiplecursors", true, "checkBoxSpectUseMultCursor", false},
        {s + "cursors/ROIselectionColor", QColor("#ff00ff"), "toolButtonSpectROIselectionColor",
         QColor("#aa5500")},
        {s + "cursors/ROIselectionMode", 0, "comboBoxSpectROIselection", 1},
        {s + "cursors/zoomMode", 0, "comboBoxSpectZoom", 1}};
  // This path contains the organisation and application names, so initTestCase must have set them
  // before keyTable is called.
  const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // The folder is created, but the files named in it below are not: those rows only store a path
  // and read it back.
  const QString files = tempFolder(QStringLiteral("files"));
  const QString n = QStringLiteral("preferences/nuclearLibrary/");
  t += {{n + "nuclearLibraryFileLocation", "", "lineEditNukLibFile", files + "/other.xml"},
        {n + "defaultRadLines", "", "lineEditRadLib", files + "/lines.grad"},
        {n + "nuclearLibraryIndicatorColor", QColor(0, 100, 0), "indicatorColorToolButton",
         QColor("#123456")},
        {n + "nuclearLibraryHighLighColor", QColor(255, 255, 0), "indicatorHighColorToolButton",
         QColor("#654321")},
        {"default_data_dirs/DetectorData", appData + "/tovrin_detectors.gdat",
         "lineEditDetectorsDataFile", files + "/detectors.gdat"},
        {"preferences/templateFiles/defaultFullTemplate", "", "lineEditFullTemplate",
         files + "/full.gxml"},
        {"default_saving_dirs/root", defaultSavingRoot(), "lineEditDataFilesLocation",
         tempFolder("root")},
        {"default_saving_dirs/useStructure", true, "checkBoxDataFilesUseStructure", false}};
  return t;
}

// Another spelling of a key: every letter's case turned.
QString otherSpelling(const QString& key) {
  QString out = key;
  // Characters without case, such as the slash and digits, stay as they are: "peak/notIDprefix"
  // becomes "PEAK/NOTidPREFIX". A value found under this spelling shows that VelotraSettings looks
  // keys up without regard to case.
  for (QChar& c : out) c = c.isUpper() ? c.toLower() : c.toUpper();
  return out;
}

// Builds rights from bit numbers. The tests use three sets: none, bit 1 alone, and bits 0 and 1
// together. The usersSupport cases expect the users box to be enabled for the last set only, while
// Restore Defaults already unchecks it with bit 1 alone.
UserRights rights(std::initializer_list<int> bits) {
  UserRights r;
  for (int b : bits) r.set(b);
  return r;
}

// The dialog keeps the view it is given and never uses it; the frame's
// Apply rule only asks whether there is one.
TovrinSplitWidget* someView() {
  // Static, so the address stays valid for each dialog that gets it. The object is a plain
  // QObject, so reading it as a TovrinSplitWidget would be undefined behaviour: a dialog that
  // starts to use its view needs a real one here.
  static QObject stand;
  return reinterpret_cast<TovrinSplitWidget*>(&stand);
}

}  // namespace

// Each test starts with empty user and machine settings, users support off and a new set of
// scripted prompts. The usual course is to store values, build a dialog, which loads them in its
// constructor, act on its widgets, press a button and read the settings again. What a dialog asks
// is answered from the prompts' queue and recorded, so tests queue answers before the action and
// look at asked() after it.
class PreferenceDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the tests. QStandardPaths builds the application data folder from these two
  // names, and keyTable's expected paths depend on it.
  void initTestCase() {
    QCoreApplication::setOrganizationName("TOLMIRA");
    QCoreApplication::setApplicationName("Velotra");
  }
  void init() {
    clearSettings();
    velotra_test::clearMachineSettings();
    // The session is shared by the whole program, so a test that switched users support on would
    // otherwise pass that state to the next one.
    userSession().applyUsersSupport(false);
    prompts = std::make_unique<ScopedPrompts>();
  }
  // QtTest calls this after a failed test too. Without the reset, the next init would construct
  // its ScopedPrompts while the old one still existed, since the assignment destroys the old
  // object last.
  void cleanup() { prompts.reset(); }

  // From an empty store OK writes every default; other values set through
  // the widgets are stored, shown by a new dialog, and read back in
  // another spelling, each key held once in the file.
  void everyKeyDefaultAndOtherValue() {
    // One table serves all three dialogs, so the values set in the second are the ones looked for
    // in the file and in the third.
    const QVector<KeyCase> table = keyTable();
    {
      // The block destroys the dialog before the store is read, so the checks below see what was
      // saved and not what a living dialog holds. Bits 0 and 1 are given so that no setting is
      // closed to the user.
      PreferenceDialog d(rights({0, 1}), nullptr);
      press(&d, QDialogButtonBox::Ok);
    }
    VelotraSettings s;
    for (const KeyCase& c : table) {
      QVERIFY2(sameValue(s.value(otherSpelling(c.key)), c.defaultValue),
               qPrintable(c.key + " default: " + s.value(c.key).toString()));
      // A count of 2 would mean that the key was written a second time in another spelling, 0 that
      // VelotraSettings answered from somewhere other than the user's file.
      QCOMPARE(occurrences(c.key), 1);
    }
    {
      PreferenceDialog d(rights({0, 1}), nullptr);
      // The widgets are set in the order of the table. A colour or logo row queues one answer and
      // uses it up with its click, so a click that asks nothing would leave its answer for the
      // next row.
      for (const KeyCase& c : table) setWidget(&d, scripted(), c.widget, c.other);
      press(&d, QDialogButtonBox::Ok);
    }
    VelotraSettings again;
    for (const KeyCase& c : table) {
      QVERIFY2(sameValue(again.value(otherSpelling(c.key)), c.other),
               qPrintable(c.key + " stored " + again.value(c.key).toString()));
      QCOMPARE(occurrences(c.key), 1);
    }
    // A third dialog, built from the stored values alone, proves the loading side. The text put
    // into seen makes the failure message tell what the widget held instead.
    PreferenceDialog d(rights({0, 1}), nullptr);
    for (const KeyCase& c : table) {
      QString seen;
      QVERIFY2(shows(&d, c.widget, c.other, &seen), qPrintable(c.widget + " shows " + seen));
    }
  }

  // Values another program (or an older version) stored, shown and saved
  // within what the dialog offers.
  void storedEdgeValues_data() {
    // The columns give the key and the value stored before loading, the widget and what it must
    // show, and the value found after OK. The shown text is a list entry, a number, "checked" or a
    // style sheet, depending on the widget; "*" leaves it untested. The saved value's type selects
    // the comparison in sameValue.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("saved");
    const QString m = "preferences/model/", s = "preferences/spectrumplot/";
    // The angle is held in whole degrees: 12.7 is rounded to 13 on loading, and OK then writes 13
    // back.
    QTest::newRow("angle 12.7") << m + "peak/labelangle" << QVariant(12.7)
                                << "doubleSpinBoxModelPeakAngle"
                                << "13" << QVariant(13.0);
    // A number outside the range of its box is moved to the nearer end, here from 120 down to 90,
    // and saved like that.
    QTest::newRow("angle 120") << m + "peak/labelangle" << QVariant(120)
                               << "doubleSpinBoxModelPeakAngle"
                               << "90" << QVariant(90.0);
    // This row and the next test both ends of one range: 20 becomes 10, and 0.1 becomes 0.5.
    QTest::newRow("fwhm factor 20")
        << m + "mda/fwhmfactor" << QVariant(20) << "doubleSpinBoxModelMdaFwhmFactor"
        << "10" << QVariant(10.0);
    QTest::newRow("fwhm factor 0.1")
        << m + "mda/fwhmfactor" << QVariant(0.1) << "doubleSpinBoxModelMdaFwhmFactor"
        << "0.5" << QVariant(0.5);
    QTest::newRow("transparency 150") << m + "peak/colorBalloonTransparency" << QVariant(150)
                                      << "spinBoxModelPeakBaloonTransparency"
                                      << "100" << QVariant(100);
    QTest::newRow("band 0.5") << s + "residuals/hline/value" << QVariant(0.5)
                              << "residGuideAtSpinBox"
                              << "1" << QVariant(1.0);
    // No entry of the list carries 7, so the page falls back to the key's default, 0, shown as
    // "Linear".
    QTest::newRow("scale 7") << s + "scaleType" << QVariant(7) << "comboBoxSpectPlotScale"
                             << "Linear" << QVariant(0);
    // The counterpart of the fallback rows: 6 is not the default, but it is an offered marker, so
    // it must survive loading and saving.
    QTest::newRow("marker 6") << s + "fit/markers/type" << QVariant(6) << "fitMarkerTypeComboBox"
                              << "Filled square" << QVariant(6);
    // Here the fallback is the default of this key, 5, and not the first entry or 0.
    QTest::newRow("calibration marker 42") << "preferences/calibrationplots/fwhm/markers/type"
                                           << QVariant(42) << "fwhmMarkerTypeComboBox"
                                           << "Circle" << QVariant(5);
    // Entry 0 is a heading in the detector list and cannot stand as a choice, so the first
    // detector, 1, is taken.
    QTest::newRow("detector on a heading")
        << m + "defaultDetector" << QVariant(0) << "comboBoxDefDetType"
        << "NaI(Tl)" << QVariant(1);
    // Neither "left" nor "right": the left button is checked, and OK replaces the unknown word
    // with "left".
    QTest::newRow("logo Center") << "preferences/program/reportlogopos" << QVariant("Center")
                                 << "radioButtonReportLogoLeft"
                                 << "checked" << QVariant("left");
    QTest::newRow("unknown language")
        << "preferences/program/language" << QVariant("TOVRIN_xx.qm") << "comboBoxProgramLanguage"
        << "Default (English)" << QVariant("TOVRIN_en.qm");
    // The shown name is not tested, only that OK replaces the unknown locale with "C".
    QTest::newRow("unknown locale")
        << "preferences/program/locales" << QVariant("xx_YY") << "comboBoxProgramLocale"
        << "*" << QVariant("C");
    // Text that is no colour gives the key's default, and the button is styled with it, text
    // colour included.
    QTest::newRow("bad colour") << m + "peak/colorBalloonBack" << QVariant("no colour")
                                << "toolButtonModelPeakBaloonColorBack"
                                << "background-color: #6495ed; color: #ffffff"
                                << QVariant(QColor("#6495ed"));
    // A number in place of a colour counts as unset, so the default black is shown and saved.
    QTest::newRow("residual line colour unset")
        << s + "residuals/line/color" << QVariant(1) << "residLineColorToolButton"
        << "background-color: #000000; color: #ffffff" << QVariant(QColor("#000000"));
    QTest::newRow("cursor type 3") << s + "cursors/type" << QVariant(3) << "comboBoxSpectCursorType"
                                   << "Line" << QVariant(0);
  }
  void storedEdgeValues() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, widget);
    QFETCH(QString, shown);
    QFETCH(QVariant, saved);
    // The value must be in the store before the dialog is built, because it is loaded in the
    // constructor.
    VelotraSettings().setValue(key, stored);
    PreferenceDialog d(rights({0, 1}), nullptr);
    // The namespace is needed: the local string named widget hides the function.
    QWidget* w = prefs_test::widget(&d, widget);
    QVERIFY(w);
    QString seen;
    // Reads the widget by its class, like shows, but as the text a user would see: a combo box
    // gives its current entry, not the data behind it. A widget of any other class leaves seen
    // empty and fails unless the row has "*".
    if (auto* c = qobject_cast<QComboBox*>(w))
      seen = c->currentText();
    else if (auto* ds = qobject_cast<QDoubleSpinBox*>(w))
      seen = QString::number(ds->value());
    else if (auto* sp = qobject_cast<QSpinBox*>(w))
      seen = QString::number(sp->value());
    else if (auto* r = qobject_cast<QRadioButton*>(w))
      seen = r->isChecked() ? "checked" : "unchecked";
    else if (auto* t = qobject_cast<QToolButton*>(w))
      seen = t->styleSheet();
    if (shown != "*") QCOMPARE(seen, shown);
    press(&d, QDialogButtonBox::Ok);
    QVERIFY2(sameValue(VelotraSettings().value(key), saved),
             qPrintable(VelotraSettings().value(key).toString()));
  }

  // OK saves and tells the main window once; Apply as often as pressed,
  // only with a view; Cancel never. Geometry on OK, Cancel and the title
  // bar, not on Escape.
  void frameSignalsAndGeometry() {
    const QString geometry = "preferences/preferencedialog/geometry";
    {
      // Without a view Apply is disabled. The press is made all the same and must have no effect:
      // no signal, and no defaultDetector key, which OK would have written. OK then works without
      // a view and stores the geometry too.
      PreferenceDialog d(rights({}), nullptr);
      QSignalSpy spy(&d, &PreferenceDialog::updatePreferencesAtMW);
      auto* apply = d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Apply);
      QVERIFY(!apply->isEnabled());
      press(&d, QDialogButtonBox::Apply);
      QCOMPARE(spy.count(), 0);
      QVERIFY(!VelotraSettings().contains("preferences/model/defaultDetector"));
      press(&d, QDialogButtonBox::Ok);
      QCOMPARE(spy.count(), 1);
      QCOMPARE(d.result(), int(QDialog::Accepted));
      QVERIFY(VelotraSettings().contains(geometry));
    }
    {
      // With a view Apply saves and signals while the dialog stays open, so the OK after it brings
      // the count to 2.
      PreferenceDialog d(someView(), rights({}), nullptr);
      QSignalSpy spy(&d, &PreferenceDialog::updatePreferencesAtMW);
      press(&d, QDialogButtonBox::Apply);
      QCOMPARE(spy.count(), 1);
      press(&d, QDialogButtonBox::Ok);
      QCOMPARE(spy.count(), 2);
    }
    // A way of closing the dialog without saving: its name for the failure message, the action,
    // and whether the geometry is expected in the store afterwards.
    struct Way {
      const char* name;
      std::function<void(PreferenceDialog&)> close;
      bool stores;
    };
    const Way ways[] = {
        {"cancel", [](PreferenceDialog& d) { press(&d, QDialogButtonBox::Cancel); }, true},
        {"title bar", [](PreferenceDialog& d) { d.close(); }, true},
        {"escape", [](PreferenceDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false}};
    for (const Way& w : ways) {
      // Removes what the way before has stored; otherwise the Escape case would find the geometry
      // left by the title bar case.
      VelotraSettings().remove(geometry);
      PreferenceDialog d(someView(), rights({}), nullptr);
      QSignalSpy spy(&d, &PreferenceDialog::updatePreferencesAtMW);
      // The dialog is really shown here, because the isVisible() test below would hold for a
      // dialog that had not been opened at all.
      d.show();
      QVERIFY(QTest::qWaitForWindowExposed(&d));
      w.close(d);
      QVERIFY2(!d.isVisible(), w.name);
      // All three ways end as a rejection and leave the main window uninformed; they differ only
      // in the geometry.
      QCOMPARE(spy.count(), 0);
      QCOMPARE(d.result(), int(QDialog::Rejected));
      QVERIFY2(VelotraSettings().contains(geometry) == w.stores, w.name);
    }
  }

  // Cancel after editing every page, or after Restore Defaults with the
  // storage question answered No, leaves the file as it was.
  void cancelKeepsTheStore() {
    // A root that is not the default gives Restore Defaults something to change, which makes it
    // ask the storage question looked for below.
    VelotraSettings().setValue("default_saving_dirs/root", tempFolder("elsewhere"));
    {
      // OK fills the store with the defaults first, so the comparison covers the existing keys and
      // their values and not just an almost empty file.
      PreferenceDialog d(rights({0, 1}), nullptr);
      press(&d, QDialogButtonBox::Ok);
    }
    // The geometry is left out because Cancel does store it.
    const QVariantMap before = storedWithoutGeometry();
    {
      PreferenceDialog d(rights({0, 1}), nullptr);
      for (const KeyCase& c : keyTable())
        if (c.widget != "lineEditDataFilesLocation") setWidget(&d, scripted(), c.widget, c.other);
      press(&d, QDialogButtonBox::Cancel);
    }
    QCOMPARE(storedWithoutGeometry(), before);
    {
      PreferenceDialog d(rights({0, 1}), nullptr);
      // Forgets earlier questions, so that the one found below must come from Restore Defaults.
      scripted().clearAsked();
      press(&d, QDialogButtonBox::RestoreDefaults);  // the storage question takes No
      bool asked = false;
      for (const auto& a : scripted().asked())
        asked |= a.text.startsWith("Restoring default location...");
      QVERIFY(asked);
      press(&d, QDialogButtonBox::Cancel);
    }
    QCOMPARE(storedWithoutGeometry(), before);
  }

  // Restore Defaults and OK store the restore values, which differ from
  // the load defaults for the multiple cursors.
  void restoreDefaultsStoresRestoreValues() {
    // Both values are away from their defaults, so finding 0 and black after OK proves that the
    // restored values were saved.
    VelotraSettings().setValue("preferences/model/units/mass", 3);
    VelotraSettings().setValue("preferences/spectrumplot/residuals/line/color", QColor("#123456"));
    PreferenceDialog d(rights({0, 1}), nullptr);
    press(&d, QDialogButtonBox::RestoreDefaults);
    press(&d, QDialogButtonBox::Ok);
    VelotraSettings s;
    QCOMPARE(s.value("preferences/model/units/mass").toInt(), 0);
    // Loading an empty store gives true for this key, as keyTable expects, but restoring gives
    // false. The two sets of defaults therefore cannot be merged into one.
    QCOMPARE(s.value("preferences/spectrumplot/cursors/usemultiplecursors").toBool(), false);
    QCOMPARE(s.value("preferences/spectrumplot/residuals/line/color").value<QColor>(),
             QColor("#000000"));
  }

  // Users support: rights by stored key by users database.
  void usersSupport_data() {
    // The columns are who is signed in, the key before, and whether the users database can be
    // opened; then whether the box is enabled, the key after OK, whether a critical message
    // appears, and whether the box ends up checked. An absent key is a state of its own, different
    // from a stored false.
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("key");  // absent, false, true
    QTest::addColumn<bool>("databaseOpens");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("message");
    QTest::addColumn<bool>("checked");
    // Each pass adds nine rows: three key states for each of the two users who may not change the
    // box, and three for the signed-in administrator. For the first two, the key must stay as it
    // was, so an absent key is not written by OK either.
    for (bool opens : {true, false}) {
      const QString db = opens ? " db" : " no db";
      for (const char* key : {"absent", "false", "true"}) {
        const bool on = QLatin1String(key) == QLatin1String("true");
        QTest::newRow(qPrintable(QString("none ") + key + db))
            << "none" << key << opens << false << key << false << on;
        QTest::newRow(qPrintable(QString("admin ") + key + db))
            << "admin" << key << opens << false << key << false << on;
      }
      // Signed in as administrator: the user flips the box.
      QTest::newRow(qPrintable("signed admin absent" + db))
          << "signed admin"
          << "absent" << opens << true << (opens ? "true" : "absent") << !opens << opens;
      // A stored false is turned on without a message even when the database cannot be opened.
      // Only the absent key depends on it: there a database that fails gives the critical message,
      // leaves the key absent and the box unchecked.
      QTest::newRow(qPrintable("signed admin false" + db))
          << "signed admin"
          << "false" << opens << true << "true" << false << true;
      // Switching off does not need the database, so both passes expect false and no message.
      QTest::newRow(qPrintable("signed admin true" + db))
          << "signed admin"
          << "true" << opens << true << "false" << false << false;
    }
  }
  void usersSupport() {
    QFETCH(QString, who);
    QFETCH(QString, key);
    QFETCH(bool, databaseOpens);
    QFETCH(bool, enabled);
    QFETCH(QString, after);
    QFETCH(bool, message);
    QFETCH(bool, checked);
    const QString k = "preferences/program/usersSupport";
    if (key != "absent") VelotraSettings().setValue(k, key == "true");
    if (!databaseOpens) {
      // A plain file where the database's folder would be: it cannot be made.
      const QString blocker = velotra_test::privateHome() + "/blocker";
      // Opening for writing creates the file, or empties the one left by an earlier row. The
      // database path then runs through a plain file, which no rights can turn into a folder. The
      // machine setting itself is cleared again by the next init.
      QFile plain(blocker);
      QVERIFY(plain.open(QIODevice::WriteOnly));
      plain.close();
      velotra_test::setMachineSetting("preferences/program/usersDatabase", blocker + "/users.tvdb");
    }
    // "admin" has bit 1 alone and "signed admin" has bit 0 as well; only the second may change the
    // box.
    const UserRights r = who == "none" ? rights({}) : who == "admin" ? rights({1}) : rights({0, 1});
    PreferenceDialog d(r, nullptr);
    auto* box = child<QCheckBox>(&d, "checkBoxProgramUsersActivate");
    QCOMPARE(child<QGroupBox>(&d, "groupBoxProgramUsers")->isEnabled(), enabled);
    QCOMPARE(
        box->toolTip(),
        enabled ? QString("Allow multiple users support, with access credentials defined per user.")
                : QString("You must be signed in as admin to change this option."));
    // One click flips the box from the stored state, with an absent key counting as off.
    if (enabled) box->click();
    // Drops what building the dialog or the click may have asked, so a critical message counted
    // below comes from OK.
    scripted().clearAsked();
    press(&d, QDialogButtonBox::Ok);
    VelotraSettings s;
    // contains() comes first, because toBool() would report an absent key as false.
    QCOMPARE(s.contains(k) ? (s.value(k).toBool() ? QString("true") : QString("false"))
                           : QString("absent"),
             after);
    bool critical = false;
    for (const auto& a : scripted().asked()) critical |= a.icon == QMessageBox::Critical;
    QCOMPARE(critical, message);
    // Read from the same dialog after OK: when the database fails for an absent key, the box must
    // have gone back to unchecked.
    QCOMPARE(box->isChecked(), checked);
  }

  // Restore Defaults unchecks users support only for an administrator.
  void usersSupportRestore() {
    VelotraSettings().setValue("preferences/program/usersSupport", false);
    for (int admin : {0, 1}) {
      // Set again in each pass, since the administrator's pass ends with false in the store.
      VelotraSettings().setValue("preferences/program/usersSupport", true);
      userSession().applyUsersSupport(false);
      PreferenceDialog d(admin ? rights({1}) : rights({}), nullptr);
      press(&d, QDialogButtonBox::RestoreDefaults);
      // Without the administrator's bit the box stays checked after Restore Defaults, and OK keeps
      // true; with it the box is cleared and OK stores false.
      QCOMPARE(child<QCheckBox>(&d, "checkBoxProgramUsersActivate")->isChecked(), !admin);
      press(&d, QDialogButtonBox::Ok);
      QCOMPARE(VelotraSettings().value("preferences/program/usersSupport").toBool(), !admin);
    }
  }

  // The language warning: on a change and on a restore that changes it,
  // never on load.
  void languageRestartWarning() {
    const QString warning = "The program must be restarted after applying this change.";
    // Counts the questions with exactly this text since the start of the test. The record is not
    // cleared in between, so the numbers below add up: 0 after loading, 1 after the change, 2
    // after the first restore, and still 2 after the second.
    auto warnings = [&] {
      int n = 0;
      for (const auto& a : scripted().asked()) n += a.text == warning;
      return n;
    };
    if (offeredLanguages().size() < 2) QSKIP("English is the only language offered: no change to warn of");
    const QString other = QString::fromLatin1(offeredLanguages().last().catalogue);
    // The last offered language is stored first, so that loading has to select something other
    // than the default and must still stay silent.
    VelotraSettings().setValue("preferences/program/language", other);
    PreferenceDialog d(rights({}), nullptr);
    QCOMPARE(warnings(), 0);
    setWidget(&d, scripted(), "comboBoxProgramLanguage", QString::fromLatin1(offeredLanguages()[0].catalogue));
    QCOMPARE(warnings(), 1);
    press(&d, QDialogButtonBox::RestoreDefaults);
    QCOMPARE(warnings(), 2);
    // Nothing is left to change in the language now, so the same button must not warn again.
    press(&d, QDialogButtonBox::RestoreDefaults);
    QCOMPARE(warnings(), 2);
  }

  // Colour buttons: the text colour that reads on each background.
  void colourButtons_data() {
    // The expected styles are written out in full, while shows builds its own with
    // contrastTextColorName. A change of that function would thus fail here even though
    // everyKeyDefaultAndOtherValue still passed.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("style");
    QTest::newRow("blue") << "#0000ff"
                          << "background-color: #0000ff; color: #ffffff";
    QTest::newRow("olive") << "#cccc00"
                           << "background-color: #cccc00; color: #000000";
    QTest::newRow("yellow") << "#ffff00"
                            << "background-color: #ffff00; color: #000000";
    QTest::newRow("cornflower") << "#6495ed"
                                << "background-color: #6495ed; color: #ffffff";
    QTest::newRow("plot blue") << "#0055ff"
                               << "background-color: #0055ff; color: #ffffff";
    // Not a colour: the key's default, cornflower blue.
    QTest::newRow("invalid") << "#zzzzzz"
                             << "background-color: #6495ed; color: #ffffff";
  }
  void colourButtons() {
    QFETCH(QString, stored);
    QFETCH(QString, style);
    // A valid colour is stored as a QColor, the invalid one as the plain text, so that loading
    // itself has to reject it.
    VelotraSettings().setValue(
        "preferences/model/peak/colorBalloonBack",
        QColor(stored).isValid() ? QVariant(QColor(stored)) : QVariant(stored));
    PreferenceDialog d(rights({}), nullptr);
    QCOMPARE(child<QToolButton>(&d, "toolButtonModelPeakBaloonColorBack")->styleSheet(), style);
    // A cancelled colour dialog keeps the colour and the look.
    scripted().pushCancel();
    // The queued cancel answers the colour dialog opened by this click; the style must come out
    // the same as before it.
    child<QToolButton>(&d, "toolButtonModelPeakBaloonColorBack")->click();
    QCOMPARE(child<QToolButton>(&d, "toolButtonModelPeakBaloonColorBack")->styleSheet(), style);
  }

  // "Use a common schema on all" stores the Energy tab in all three groups.
  void commonCalibrationSchema() {
    PreferenceDialog d(rights({}), nullptr);
    setWidget(&d, scripted(), "energyMarkerTypeComboBox", 8);
    setWidget(&d, scripted(), "energyLineWidthSpinBox", 6);
    setWidget(&d, scripted(), "energyMarkerColorToolButton", QColor("#abcdef"));
    setWidget(&d, scripted(), "energyToolButtonBackColorBottom", QColor("#fedcba"));
    // A value of its own on the FWHM tab, which must lose to the 8 of the Energy tab when OK
    // saves.
    setWidget(&d, scripted(), "fwhmMarkerTypeComboBox", 2);
    auto* common = child<QCheckBox>(&d, "checkBoxApplyToAll");
    auto* tabs = child<QTabWidget>(&d, "tabWidgetCalibrations");
    // Leaves the Energy tab first; only then does index 0 after the click show that the page went
    // back to it. The other three tabs are disabled while the common schema is on.
    tabs->setCurrentIndex(1);
    common->click();
    QVERIFY(!tabs->isTabEnabled(1) && !tabs->isTabEnabled(3) && !tabs->isTabEnabled(2));
    QCOMPARE(tabs->currentIndex(), 0);
    press(&d, QDialogButtonBox::Ok);
    VelotraSettings s;
    for (const char* g : {"energy", "fwhm", "efficiency"}) {
      s.beginGroup(QString("preferences/calibrationplots/") + g);
      QCOMPARE(s.value("markers/type").toInt(), 8);
      QCOMPARE(s.value("line/size").toInt(), 6);
      QCOMPARE(s.value("markers/color").value<QColor>(), QColor("#abcdef"));
      // This colour was not set above. Red is the default of the Energy tab but black that of the
      // efficiency plot, so red in all three groups shows that untouched values are copied too.
      QCOMPARE(s.value("line/color").value<QColor>(), QColor("#ff0000"));
      QCOMPARE(s.value("plotbackcolorbottom").value<QColor>(), QColor("#fedcba"));
      s.endGroup();
    }
  }

  // After the first load: the controls of what is off are hidden, the rest shown.
  void spectrumPageVisibility() {
    // The dialog is not opened in this test, so isVisible() would be false for all its widgets;
    // isHidden() tells what the page has hidden by itself.
    PreferenceDialog d(rights({}), nullptr);
    // Hidden by the page itself (a page or tab not shown hides nothing here).
    auto visible = [&](const QString& name) { return !prefs_test::widget(&d, name)->isHidden(); };
    // These four curves start with marker type 0, which is off, and a line type other than 0. So
    // the marker controls are hidden and those of the line are there.
    for (const QString& tab : QStringList{"spectrum", "fit", "fitPeak", "cont"}) {
      QVERIFY2(!visible(tab + "MarkerSizeSpinBox") && !visible(tab + "MarkerColorToolButton"),
               qPrintable(tab));
      QVERIFY2(visible(tab + "LineWidthSpinBox") && visible(tab + "LineColorToolButton"),
               qPrintable(tab));
    }
    QVERIFY(!visible("spectrumMarkerSizeLabel") && !visible("contMarkerSizeLabel"));
    // The residuals are the other way round: line type 0 and marker type 5, so the line controls
    // are hidden and the marker's are shown.
    QVERIFY(!visible("residLineWidthSpinBox") && !visible("residLineWidthLabel") &&
            !visible("residLineColorToolButton"));
    QVERIFY(visible("residMarkerSizeSpinBox") && visible("residMarkerColorToolButton"));
    // The guide line starts at type 2, which is on, so its value and colour can be set.
    QVERIFY(visible("residGuideAtSpinBox") && visible("residGuideColorToolButton"));
    QVERIFY(!visible("comboBoxIndicatorIntensity") &&
            !visible("doubleSpinBoxRadLibIntensityCutoff"));

    // "Dot ." keeps the colour, "Off" hides all three, another marker shows them.
    setWidget(&d, scripted(), "fitMarkerTypeComboBox", 1);
    QVERIFY(!visible("fitMarkerSizeSpinBox") && visible("fitMarkerColorToolButton"));
    setWidget(&d, scripted(), "fitMarkerTypeComboBox", 0);
    QVERIFY(!visible("fitMarkerColorToolButton"));
    setWidget(&d, scripted(), "fitMarkerTypeComboBox", 7);
    QVERIFY(visible("fitMarkerSizeSpinBox") && visible("fitMarkerSizeLabel") &&
            visible("fitMarkerColorToolButton"));
    // Switching the guide line off hides its value, but the type list and its label have to stay,
    // or the user could not switch it on again.
    setWidget(&d, scripted(), "residGuideTypeComboBox", 0);
    QVERIFY(!visible("residGuideAtSpinBox") && visible("residGuideLabel") &&
            visible("residGuideTypeComboBox"));
  }

  // Restore Defaults while the Residuals tab is shown: the spectrum's line,
  // stored off, is on again and its controls show.
  void restoreOnAnotherTabShowsWhatIsOn() {
    // Both values are the reverse of the defaults: the spectrum's line off instead of type 3, the
    // fit markers type 7 instead of off. Restoring must therefore show one set of controls and
    // hide the other.
    VelotraSettings().setValue("preferences/spectrumplot/spectrum/line/type", 0);
    VelotraSettings().setValue("preferences/spectrumplot/fit/markers/type", 7);
    PreferenceDialog d(rights({}), nullptr);
    // Hidden by the page itself (a page or tab not shown hides nothing here).
    auto visible = [&](const QString& name) { return !prefs_test::widget(&d, name)->isHidden(); };
    QVERIFY(!visible("spectrumLineWidthSpinBox"));
    // Index 4 is the Residuals tab, so the controls checked below lie on tabs that are not current
    // when the defaults are restored.
    child<QTabWidget>(&d, "tabWidgetSpectPlot")->setCurrentIndex(4);
    press(&d, QDialogButtonBox::RestoreDefaults);
    QVERIFY(visible("spectrumLineWidthSpinBox") && visible("spectLineWidthLabel") &&
            visible("spectrumLineColorToolButton"));
    // The fit markers are off again, and the residuals are back to markers without a line,
    // although theirs was the tab on show.
    QVERIFY(!visible("fitMarkerSizeSpinBox") && !visible("fitMarkerColorToolButton"));
    QVERIFY(visible("residMarkerSizeSpinBox") && !visible("residLineWidthSpinBox"));
  }

  // The extra cursors are stored under their English names, and either
  // spelling is read back.
  void extraCursorsMap() {
    {
      PreferenceDialog d(rights({}), nullptr);
      auto* list = child<QListWidget>(&d, "listWidgetSpctOtherCursors");
      // An empty store loads with multiple cursors on, and this list can be used only then.
      QVERIFY(list->isEnabled());
      for (const char* name : {"Compton edge", "Sum (2x)"})
        list->findItems(name, Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
      press(&d, QDialogButtonBox::Ok);
    }
    // The map holds check states as numbers, 2 for checked and 0 for unchecked, and rows left
    // unchecked are stored as well. The entry mainTracer is stored along with them with the value
    // 1, though this test does not set it.
    const QVariantMap expected{{"Backscatter", 0},
                               {"Compton edge", 2},
                               {"Double escape", 0},
                               {"Single escape", 0},
                               {"Sum (2x)", 2},
                               {"Sum (3x)", 0},
                               {"X-ray escape (K-lines)", 0},
                               {"mainTracer", 1}};
    QCOMPARE(VelotraSettings().value("preferences/spectrumplot/cursors/enabledCursors").toMap(),
             expected);
    PreferenceDialog d(rights({}), nullptr);
    auto* list = child<QListWidget>(&d, "listWidgetSpctOtherCursors");
    // Collects the checked rows in list order, so a row checked in addition or a lost one fails
    // the comparison, and not just a missing name.
    QStringList checkedRows;
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->checkState() == Qt::Checked) checkedRows << list->item(i)->text();
    QCOMPARE(checkedRows, QStringList({"Compton edge", "Sum (2x)"}));
    // Restoring turns multiple cursors off, which disables the list; its first row must
    // nevertheless be checked.
    press(&d, QDialogButtonBox::RestoreDefaults);
    QVERIFY(!list->isEnabled());
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
  }

 private:
  // Usable only between init and cleanup, since prompts is null outside them.
  ScriptedPrompts& scripted() { return prompts->scripted; }
  std::unique_ptr<ScopedPrompts> prompts;
};

// The class is declared in a source file, so the moc output has to be included below; without it
// the program would not link.
QTEST_MAIN(PreferenceDialogTest)
#include "test_preference_dialog.moc"
