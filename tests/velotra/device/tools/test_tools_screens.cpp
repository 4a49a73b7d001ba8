// Pictures of the device tools' dialogs under a real X display (scripts/screens
// runs this under Xvfb at 1600x900) into $VELOTRA_SCREENS: the warning kinds
// with and without the picture, the configuration save dialog and the
// configuration text editor on the simulated device.
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QtTest>

#include "Board.h"
#include "CustomDialog.h"
#include "EditConfigDialog.h"
#include "Prompts.h"
#include "SaveConfigDialog.h"
#include "VelotraResources.h"
#include "support_tools.h"
#include "ui_save_config_device_dialog.h"

class ToolsScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void pictures();
};

void ToolsScreensTest::pictures() {
  if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  initVelotraResources();
  const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
  QVERIFY(QDir().mkpath(folder.absolutePath()));
  auto shoot = [&](QWidget* w, const QString& name) {
    w->move(40, 30);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::qWait(300);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder.absoluteFilePath(name + ".png")));
    w->hide();
  };
  ScopedPrompts p;
  toolstest::buildNetwork();
  for (int kind : {0, 3, 6, 9}) {
    custom_dialog d(nullptr, nullptr, kind);
    shoot(&d, QStringLiteral("warning_kind_%1").arg(kind));
  }
  VARN::Board* b = toolstest::openBoard("eth://192.168.1.10");
  b->sendCommand(VARN_MCA_CMD_CONFIG_SAVE, VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), 0, "Velotra_last");
  {
    VARN::save_config_device_dialog d(nullptr, b);
    d.form()->radioButton_overwrite->click();
    d.form()->listWidget->setCurrentRow(1);
    shoot(&d, QStringLiteral("save_configuration"));
  }
  {
    VARN::varn_EditCnfg d(b, nullptr);
    shoot(&d, QStringLiteral("configuration_editor"));
  }
  toolstest::resetModel();
}

QTEST_MAIN(ToolsScreensTest)
#include "test_tools_screens.moc"
