// Pictures of the docks for a person to look at: a 1600x900 window holding
// the model dock on the right (one picture per page) and the peak and ROI
// docks on top, on an analysed document. Written to $VELOTRA_SCREENS, or to
// screens/ in the build folder, as <name>.png.
#include <QDir>
#include <QMainWindow>
#include <QTableView>
#include <QToolBox>
#include <QtTest>

#include "ModelDockWidget.h"
#include "VelotraTestSupport.h"
#include "frmPeakDataDockWidget.h"
#include "frmRoiDataDockWidget.h"
#include "gx.h"
#include "support_documents.h"

class DockScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void everyPageAndBothResultDocks();
};

void DockScreensTest::everyPageAndBothResultDocks() {
  const QString folder = velotra_test::screensDir();
  TestDocument d;
  buildRichDocument(&d);
  gxNIDsetIsdone(d.h, true);

  QMainWindow window;
  window.resize(1600, 900);
  auto* model = new ModelDockWidget(&window);
  model->setUserRights(~0u, ~0u, 0x3Fu);
  window.addDockWidget(Qt::RightDockWidgetArea, model);
  auto* peaks = new frmPeakDataDockWidget(&window);
  auto* rois = new frmRoiDataDockWidget(&window);
  window.addDockWidget(Qt::TopDockWidgetArea, peaks);
  window.addDockWidget(Qt::TopDockWidgetArea, rois);
  window.setCentralWidget(new QWidget);
  peaks->show();
  rois->show();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  model->updateFromDocument(d.h, QStringLiteral("sample.gxml"), false);
  peaks->updateFromDocument(QStringLiteral("sample.gxml"), d.h);
  rois->updateFromDocument(QStringLiteral("sample.gxml"), d.h, false);
  auto* box = model->findChild<QToolBox*>(QStringLiteral("modeltoolBox"));
  const char* const names[] = {"measurement", "continuum", "findpeaks", "nid", "fitting", "quantification"};
  for (int page = 0; page < 6; ++page) {
    box->setCurrentIndex(page);
    QTest::qWait(50);
    QVERIFY(window.grab().save(QDir(folder).filePath(QStringLiteral("model_dock_%1.png").arg(names[page]))));
  }
  peaks->table()->setCurrentIndex(peaks->table()->model()->index(0, 1));
  for (QDockWidget* dock : {static_cast<QDockWidget*>(peaks), static_cast<QDockWidget*>(rois)}) dock->resize(1600, 900);
  QTest::qWait(50);
  QVERIFY(peaks->grab().save(QDir(folder).filePath(QStringLiteral("peak_dock.png"))));
  QVERIFY(rois->grab().save(QDir(folder).filePath(QStringLiteral("roi_dock.png"))));
}

QTEST_MAIN(DockScreensTest)
#include "test_screens.moc"
