// Preferences survive a restart: two real processes of this program on one
// temporary HOME. The first sets a value on each page through the widgets
// and presses OK; the second shows them, and a new document takes the
// chosen default detector through the document library's own reading.
#include <QApplication>
#include <QDialogButtonBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

#include "PreferenceDialog.h"
#include "Prompts.h"
#include "gx.h"
#include "support_preferences.h"

using namespace prefs_test;

namespace {
// One value per page: widget and value.
const std::pair<const char*, int> kChoices[] = {{"comboBoxIconsColorSchema", 3},
                                                {"comboBoxDefDetType", 15},
                                                {"effLineWidthSpinBox", 7},
                                                {"fitPeakLineWidthSpinBox", 9},
                                                {"checkBoxDataFilesUseStructure", 0}};

int runStage(const QString& stage) {
  ScopedPrompts prompts;
  UserRights rights;
  if (stage == QLatin1String("write")) {
    PreferenceDialog d(rights, nullptr);
    for (const auto& c : kChoices)
      setWidget(&d, prompts.scripted, QString::fromLatin1(c.first), c.second);
    press(&d, QDialogButtonBox::Ok);
    return d.result() == QDialog::Accepted ? 0 : 3;
  }
  PreferenceDialog d(rights, nullptr);
  int failures = 0;
  for (const auto& c : kChoices) {
    QString seen;
    if (!shows(&d, QString::fromLatin1(c.first), c.second, &seen)) {
      qWarning("%s shows %s", c.first, qPrintable(seen));
      ++failures;
    }
  }
  void* doc = nullptr;
  int type = -1;
  if (gxAddHarlin(&doc) != 0 || gxDETGetDetectorType(doc, &type) != 0 || type != 15) {
    qWarning("a new document's detector type is %d", type);
    ++failures;
  }
  if (doc) gxDelHarlin(&doc);
  return failures;
}
}  // namespace

class RestartTest : public QObject {
  Q_OBJECT
 private slots:
  void secondProcessShowsTheFirstOnesChoices() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    for (const char* stage : {"write", "read"}) {
      QProcess p;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("VELOTRA_PREFS_STAGE", stage);
      env.insert("VELOTRA_PREFS_HOME", home.path());
      p.setProcessEnvironment(env);
      p.setProcessChannelMode(QProcess::ForwardedChannels);
      p.start(QCoreApplication::applicationFilePath(), QStringList());
      QVERIFY(p.waitForFinished(120000));
      QCOMPARE(p.exitStatus(), QProcess::NormalExit);
      QVERIFY2(p.exitCode() == 0, stage);
    }
    QVERIFY(QFileInfo::exists(home.path() + "/config/TOLMIRA/Velotra.conf"));
  }
};

int main(int argc, char** argv) {
  const QByteArray shared = qgetenv("VELOTRA_PREFS_HOME");
  if (!shared.isEmpty()) {
    // A stage: the shared home in place of this process's own.
    setenv("HOME", shared.constData(), 1);
    setenv("XDG_CONFIG_HOME", (shared + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (shared + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (shared + "/cache").constData(), 1);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("TOLMIRA");
    QCoreApplication::setApplicationName("Velotra");
    return runStage(QString::fromLatin1(qgetenv("VELOTRA_PREFS_STAGE")));
  }
  QApplication app(argc, argv);
  RestartTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "test_restart.moc"
