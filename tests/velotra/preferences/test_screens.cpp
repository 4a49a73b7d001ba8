// Pictures of every page and tab of the preferences at 1600x900, for a
// person to look at (only under a real display, with VELOTRA_SCREENS set).
#include <QListWidget>
#include <QTabWidget>
#include <QtTest>

#include "PreferenceDialog.h"
#include "Prompts.h"
#include "VelotraResources.h"
#include "support_preferences.h"
#include "support_screens.h"

class ScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName("TOLMIRA");
    QCoreApplication::setApplicationName("Velotra");
    initVelotraResources();
  }
  void everyPageAndTab() {
    if (!screensWanted()) QSKIP("VELOTRA_SCREENS is not set");
    ScopedPrompts prompts;
    UserRights rights;
    rights.set(0);
    rights.set(1);
    PreferenceDialog d(rights, nullptr);
    d.resize(900, 860);
    auto* list = prefs_test::child<QListWidget>(&d, "listWidget");
    const char* const pages[] = {"program", "model", "calibrations", "spectrum_plot", "data_files"};
    for (int page = 0; page < 5; ++page) {
      list->setCurrentRow(page);
      QTabWidget* tabs = page == 2   ? prefs_test::child<QTabWidget>(&d, "tabWidgetCalibrations")
                         : page == 3 ? prefs_test::child<QTabWidget>(&d, "tabWidgetSpectPlot")
                                     : nullptr;
      const int count = tabs ? tabs->count() : 1;
      for (int tab = 0; tab < count; ++tab) {
        if (tabs && !tabs->isTabEnabled(tab)) continue;
        if (tabs) tabs->setCurrentIndex(tab);
        const QString name = QStringLiteral("preferences_%1%2")
                                 .arg(pages[page])
                                 .arg(tabs ? "_" + QString::number(tab) : QString());
        QVERIFY(saveScreen(&d, name));
      }
    }
  }
  // The program page as users support off leaves it to one not signed in:
  // the users box greyed, with the way to it.
  void programPageNotSignedIn() {
    if (!screensWanted()) QSKIP("VELOTRA_SCREENS is not set");
    ScopedPrompts prompts;
    PreferenceDialog d(UserRights::allButSignedIn(), nullptr);
    d.resize(900, 860);
    QVERIFY(saveScreen(&d, QStringLiteral("preferences_program_not_signed_in")));
  }
};

QTEST_MAIN(ScreensTest)
#include "test_screens.moc"
