// Where dialogs open: centred on their window, inside the screen with room
// for a title bar, at least as large as their content; the size a user gave
// one comes back the next time. And the icon each kind of message carries.
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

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
