// Where dialogs open: centred on their window, inside the screen with room
// for a title bar, at least as large as their content; the size a user gave
// one comes back the next time. And the icon each kind of message carries.
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include "ContentScrollArea.h"
#include "DialogPlacement.h"
#include "Prompts.h"
#include "VelotraSettings.h"

class DialogPlacementTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { VelotraSettings().remove(QStringLiteral("dialogs")); }

  // Worked by hand on a 1600x900 screen: the room is x 4..1595, y 32..895.
  void geometry_data() {
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("expected");
    const QRect window(100, 100, 1200, 700);  // centre (699, 449): QRect's halves round down
    QTest::newRow("centred on the window")
        << QSize(600, 400) << QSize(300, 200) << window << QRect(399, 249, 600, 400);
    QTest::newRow("tall: title bar kept on the screen")
        << QSize(866, 860) << QSize(560, 314) << window << QRect(266, 32, 866, 860);
    QTest::newRow("larger than the screen")
        << QSize(2000, 1000) << QSize(300, 200) << window << QRect(4, 32, 1592, 864);
    QTest::newRow("window in the corner")
        << QSize(400, 300) << QSize(100, 100) << QRect(0, 0, 200, 100) << QRect(4, 32, 400, 300);
    QTest::newRow("content larger than asked")
        << QSize(100, 50) << QSize(300, 200) << window << QRect(549, 349, 300, 200);
  }

  void geometry() {
    QFETCH(QSize, wanted);
    QFETCH(QSize, minimum);
    QFETCH(QRect, anchor);
    QFETCH(QRect, expected);
    QCOMPARE(placedGeometry(wanted, minimum, anchor, QRect(0, 0, 1600, 900)), expected);
  }

  // With the frame a window manager gave the main window (a title bar of
  // 23, borders of 1): the room is x 1..1598, y 23..898.
  void geometryInAKnownFrame() {
    const QMargins frame(1, 23, 1, 1);
    QCOMPARE(placedGeometry(QSize(900, 885), QSize(300, 200), QRect(100, 100, 1200, 700),
                            QRect(0, 0, 1600, 900), frame),
             QRect(249, 23, 900, 876));
  }

  // A window's geometry brought back on the screen, frame and all (the
  // default frame: x 4..1595, y 32..895); worked by hand.
  void keptOnTheScreen_data() {
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("inside") << QRect(100, 100, 800, 600) << QRect(100, 100, 800, 600);
    QTest::newRow("across the right edge")
        << QRect(151, 65, 1466, 756) << QRect(130, 65, 1466, 756);
    QTest::newRow("wider and taller than the screen")
        << QRect(0, 0, 1700, 1205) << QRect(4, 32, 1592, 864);
    QTest::newRow("above and left") << QRect(-50, 0, 400, 300) << QRect(4, 32, 400, 300);
  }
  void keptOnTheScreen() {
    QFETCH(QRect, geometry);
    QFETCH(QRect, expected);
    QCOMPARE(keptOnScreen(geometry, QRect(0, 0, 1600, 900),
                          QMargins(kFrameSide, kFrameTop, kFrameSide, kFrameSide)),
             expected);
  }

  // A print preview opens as tall as the screen allows, so that its page
  // shows at a readable zoom, not as the strip of its tool bar.
  void printPreviewShowsItsPage() {
    QPrinter printer;
    QPrintPreviewDialog preview(&printer);
    placeDialog(&preview);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry().marginsRemoved(
        QMargins(kFrameSide, kFrameTop, kFrameSide, kFrameSide));
    QCOMPARE(preview.height(), room.height());
    QVERIFY(preview.width() >= std::min(preview.sizeHint().width(), room.width()));
    QVERIFY(room.contains(preview.geometry()));
  }

  // A file dialog shows its sizes, kinds and dates whole; the names take
  // the rest.
  void fileDialogShowsItsColumns() {
    QTemporaryDir dir;
    for (const char* name : {"spectrum 1.spe", "a rather longer spectrum name.gxml", "c.txt"}) {
      QFile f(dir.filePath(QLatin1String(name)));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(123456, 'x'));
    }
    QFileDialog dialog(nullptr, QStringLiteral("Open"), dir.path(),
                       QStringLiteral("All files (*)"));
    dialog.setViewMode(QFileDialog::Detail);
    placeDialog(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QAbstractItemView* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view);
    QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) == 3);
    QCoreApplication::processEvents();
    QHeaderView* header = static_cast<QTreeView*>(view)->header();
    for (int i = 1; i < header->count(); ++i) {
      if (header->isSectionHidden(i)) continue;
      const int want = std::max(view->sizeHintForColumn(i), header->sectionSizeHint(i));
      QVERIFY2(
          header->sectionSize(i) >= want,
          qPrintable(
              QStringLiteral("column %1: %2 of %3").arg(i).arg(header->sectionSize(i)).arg(want)));
    }
    // The names fill what is left.
    int sum = 0;
    for (int i = 0; i < header->count(); ++i)
      if (!header->isSectionHidden(i)) sum += header->sectionSize(i);
    QCOMPARE(sum, view->viewport()->width());
  }

  // A dialog opens at least as large as its content, and at the size the
  // user left it at, also when it is made anew (same name, or same class).
  void keepsTheUsersSize() {
    auto make = [](const QString& name) {
      auto* d = new QDialog;
      d->setObjectName(name);
      auto* l = new QVBoxLayout(d);
      auto* text = new QLabel(QStringLiteral("A line long enough to need some width of its own"));
      l->addWidget(text);
      return d;
    };
    QScopedPointer<QDialog> first(make(QStringLiteral("batchSetUp")));
    placeDialog(first.data());
    QVERIFY(first->width() >= first->minimumSizeHint().width());
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.data()));
    const QSize given = first->size() + QSize(70, 40);
    first->resize(given);
    first->hide();

    QScopedPointer<QDialog> again(make(QStringLiteral("batchSetUp")));
    placeDialog(again.data());
    QCOMPARE(again->size(), given);
    // Another dialog keeps its own size.
    QScopedPointer<QDialog> other(make(QStringLiteral("other")));
    placeDialog(other.data());
    QVERIFY(other->size() != given);
    // Shown without a change, nothing is stored over the kept size.
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.data()));
    again->hide();
    QCOMPARE(VelotraSettings().value(QStringLiteral("dialogs/batchSetUp/size")).toSize(), given);
  }

  // Pages taller than the screen scroll inside their dialog, which keeps
  // to the screen; where there is room they ask for all of it.
  void tallPagesScroll_data() {
    QTest::addColumn<bool>("inSplitter");
    QTest::newRow("in a layout") << false;
    QTest::newRow("in a splitter") << true;
  }
  void tallPagesScroll() {
    QFETCH(bool, inSplitter);
    QDialog d;
    auto* l = new QVBoxLayout(&d);
    auto* pages = new QWidget;
    pages->setMinimumSize(400, 2000);
    if (inSplitter) {
      auto* splitter = new QSplitter;
      splitter->addWidget(new QLabel(QStringLiteral("list")));
      splitter->addWidget(pages);
      l->addWidget(splitter);
    } else {
      l->addWidget(pages);
    }
    l->addWidget(new QLabel(QStringLiteral("buttons")));
    ContentScrollArea* area = ContentScrollArea::wrap(pages);
    QVERIFY(area && area->widget() == pages);
    if (inSplitter) QCOMPARE(d.findChild<QSplitter*>()->indexOf(area), 1);
    QVERIFY(area->sizeHint().height() >= 2000);
    QVERIFY(d.minimumSizeHint().height() < 300);
    placeDialog(&d);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(d.geometry()));
    QVERIFY(area->verticalScrollBar()->isVisible());
  }

  // The seam places a dialog before anything else sees it.
  void seamPlacesDialogs() {
    ScopedPrompts p;
    QSize seen;
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) { seen = d->size(); });
    QDialog d;
    d.setObjectName(QStringLiteral("seamPlaced"));
    auto* l = new QVBoxLayout(&d);
    l->addWidget(new QLabel(QStringLiteral("content")));
    prompts().exec(&d);
    QVERIFY(seen.isValid());
    QVERIFY(seen.width() >= d.minimumSizeHint().width() &&
            seen.height() >= d.minimumSizeHint().height());
  }

  // Each short form carries its own icon, so that good news never arrives
  // under a warning triangle.
  void messagesCarryTheirIcon() {
    ScopedPrompts p;
    prompts().information(nullptr, QStringLiteral("t"), QStringLiteral("Report exported."));
    prompts().warning(nullptr, QStringLiteral("t"), QStringLiteral("Nothing selected."));
    prompts().critical(nullptr, QStringLiteral("t"), QStringLiteral("Failed to open file"));
    prompts().question(nullptr, QStringLiteral("t"), QStringLiteral("Overwrite?"));
    const QVector<ScriptedPrompts::Asked>& asked = p.scripted.asked();
    QCOMPARE(asked.size(), 4);
    QCOMPARE(asked[0].icon, QMessageBox::Information);
    QCOMPARE(asked[1].icon, QMessageBox::Warning);
    QCOMPARE(asked[2].icon, QMessageBox::Critical);
    QCOMPARE(asked[3].icon, QMessageBox::Question);
  }
};

QTEST_MAIN(DialogPlacementTest)
#include "test_dialog_placement.moc"
