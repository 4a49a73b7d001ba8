// The resource bundles as the program sees them, the icon folder chosen by
// the preferences, the readable text colour, check marks in a tree and the
// table item that sorts by value. Expected values worked out by hand.
#include <QFile>
#include <QImage>
#include <QMovie>
#include <QTableWidget>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

#include "IconsColours.h"
#include "VelotraResources.h"
#include "VelotraSettings.h"
#include "support_process.h"

// Checks the compiled-in resources and a few GUI helpers by calling them as the program does. The
// bundles are registered once, before the first test, because later tests read their pictures and
// data through ":/" paths. Each slot ending in _data fills a table, and the slot of the same name
// then runs once per row, fetching the columns by name. The icon folder test hands its input over
// through the settings store, while the colour, tree and table tests work on objects they build
// themselves.
class ResourcesIconsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { initVelotraResources(); }

  void iconFolder_data() {
    QTest::addColumn<QVariant>("metro");
    QTest::addColumn<QVariant>("scheme");
    QTest::addColumn<QString>("folder");
    // An invalid QVariant means that the key is absent from the store, so this row tests the
    // defaults: round icons in blue.
    QTest::newRow("nothing stored") << QVariant() << QVariant() << ":/toolbar/blue/icons/toolbar/round/blue/";
    QTest::newRow("metro green") << QVariant(true) << QVariant(1) << ":/toolbar/green/icons/toolbar/metro/green/";
    QTest::newRow("round black") << QVariant(false) << QVariant(2) << ":/toolbar/black/icons/toolbar/round/black/";
    QTest::newRow("metro orange") << QVariant(true) << QVariant(3) << ":/toolbar/orange/icons/toolbar/metro/orange/";
    // Numbers without a colour of their own fall back to blue, above the range as here and below
    // it in the next row; the metro choice still applies.
    QTest::newRow("scheme 5 is blue") << QVariant(false) << QVariant(5) << ":/toolbar/blue/icons/toolbar/round/blue/";
    QTest::newRow("scheme -1 is blue") << QVariant(true) << QVariant(-1) << ":/toolbar/blue/icons/toolbar/metro/blue/";
  }

  void iconFolder() {
    QFETCH(QVariant, metro);
    QFETCH(QVariant, scheme);
    QFETCH(QString, folder);
    {
      // The block ends the life of s before toolbarIconFolder() is called, so the choice reaches
      // that function through the store and not through this object.
      VelotraSettings s;
      // Removing the group drops both keys below it. Without this, a value written by the previous
      // row would still be there in a row that stores nothing.
      s.remove(QStringLiteral("preferences/program"));
      if (metro.isValid()) s.setValue(QStringLiteral("preferences/program/usemetroiconstyle"), metro);
      if (scheme.isValid()) s.setValue(QStringLiteral("preferences/program/iconscolorschema"), scheme);
    }
    QCOMPARE(toolbarIconFolder(), folder);
    // Every folder holds the same 121 icons.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 121);
    QVERIFY(!QImage(folder + QStringLiteral("Edit.png")).isNull());
    // The number in the file name is the edge length in pixels. A missing picture would have size
    // 0 x 0 and fail here too.
    QCOMPARE(QImage(folder + QStringLiteral("Start-48.png")).size(), QSize(48, 48));
  }

  void bundles() {
    // arg() replaces both %1 marks, so green reads :/pmenu/green/icons/pmenu/green/. Blue is
    // expected to hold one entry more than the other colours.
    for (const char* colour : {"blue", "green", "black", "orange"})
      QCOMPARE(QDir(QStringLiteral(":/pmenu/%1/icons/pmenu/%1/").arg(QLatin1String(colour))).entryList().size(),
               QLatin1String(colour) == QLatin1String("blue") ? 18 : 17);
    for (const char* image : {"appicon.png", "appicon_small.png", "splash.png", "banner.png", "peaking.png"})
      QVERIFY2(!QImage(QStringLiteral(":/main/") + QLatin1String(image)).isNull(), image);
    for (const char* icon :
         {"BlackWhite", "Clear", "Header3", "Line", "QuestionMark", "Reload", "Saved", "Search", "Warning"})
      QVERIFY2(!QImage(QStringLiteral(":/main/icons/main/%1.png").arg(QLatin1String(icon))).isNull(), icon);

    QFile builtIn(QStringLiteral(":/data/nukeLib.xml"));
    QFile source(proc::projectRoot() + QStringLiteral("/velotra/resources/nukeLib.xml"));
    QVERIFY(builtIn.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    // Comparing all bytes catches a built-in library that differs from the one in the source tree.
    QCOMPARE(builtIn.readAll(), source.readAll());

    QTranslator english;
    QVERIFY(english.load(QStringLiteral("qtbase_en"), QStringLiteral(":/translations")));
    // The catalogue must be found and yet hold no messages, so Qt's own English texts stay as they
    // are.
    QVERIFY(english.isEmpty());
  }

  // The status lights are GIF animations written by our own encoder: Qt
  // reads three frames, each with one lamp lit in its colour.
  void lightsAnimate_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QColor>("lit");
    QTest::newRow("green") << "lights-green.gif" << QColor(0x30, 0xd0, 0x40);
    QTest::newRow("red") << "lights-red.gif" << QColor(0xe0, 0x30, 0x30);
    QTest::newRow("yellow") << "lights-yellow.gif" << QColor(0xf0, 0xd0, 0x20);
  }

  void lightsAnimate() {
    QFETCH(QString, file);
    QFETCH(QColor, lit);
    QMovie movie(QStringLiteral(":/main/icons/main/") + file);
    QVERIFY(movie.isValid());
    QCOMPARE(movie.frameCount(), 3);
    for (int frame = 0; frame < 3; ++frame) {
      QVERIFY(movie.jumpToFrame(frame));
      const QImage img = movie.currentImage();
      QCOMPARE(img.size(), QSize(48, 16));
      for (int lamp = 0; lamp < 3; ++lamp) {
        // The lamps are 16 pixel squares side by side, so their centres lie at x = 8, 24 and 40,
        // at half the height.
        const QColor c = img.pixelColor(8 + lamp * 16, 8);
        // Tests both directions: in frame 1 the lamp at x = 24 must have the lit colour, and those
        // at 8 and 40 must not.
        QCOMPARE(c == lit, lamp == frame);
      }
      QCOMPARE(img.pixelColor(0, 0).alpha(), 0);  // transparent around the lamps
    }
  }

  void contrastColour_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("text");
    // brightness = sqrt(0.241 r^2 + 0.691 g^2 + 0.068 b^2), black above 0.65 x alpha
    QTest::newRow("yellow 0.965") << QColor(Qt::yellow) << "#000000";
    QTest::newRow("blue 0.261") << QColor(Qt::blue) << "#ffffff";
    // The three weights add up to 1, so a grey's brightness equals its level: 0.5 stays below 0.65
    // and gets white, 0.7 in the next row gets black.
    QTest::newRow("grey 0.5") << QColor::fromRgbF(0.5, 0.5, 0.5) << "#ffffff";
    QTest::newRow("grey 0.7") << QColor::fromRgbF(0.7, 0.7, 0.7) << "#000000";
    QTest::newRow("red 0.491") << QColor(Qt::red) << "#ffffff";
    // Alpha lowers the threshold and not the brightness: 0.65 x 0.5 = 0.325, so the red that gets
    // white text when opaque gets black here.
    QTest::newRow("red at alpha 0.5: 0.491 > 0.325") << QColor::fromRgbF(1, 0, 0, 0.5) << "#000000";
  }

  void contrastColour() {
    QFETCH(QColor, background);
    QFETCH(QString, text);
    QCOMPARE(contrastTextColor(background).name(), text);
    // The variant form must give the same answer as the QColor form, already as a "#rrggbb" name.
    QCOMPARE(contrastTextColorName(QVariant(background)), text);
  }

  // setCheckState() changes one item only; updateTreeItemCheckState() carries the change on. Its
  // second argument is a direction: with 0 the change reaches children and parents, with -1 it
  // reaches the parents.
  void checkMarksClimbTheTree() {
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree, {"root"});
    auto* a = new QTreeWidgetItem(root, {"a"});
    auto* b = new QTreeWidgetItem(root, {"b"});
    QList<QTreeWidgetItem*> as;
    for (const char* n : {"a1", "a2", "a3"}) as << new QTreeWidgetItem(a, {n});
    auto* b1 = new QTreeWidgetItem(b, {"b1"});
    for (QTreeWidgetItem* i : QList<QTreeWidgetItem*>{root, a, b, as[0], as[1], as[2], b1})
      i->setCheckState(0, Qt::Unchecked);

    as[0]->setCheckState(0, Qt::Checked);
    // One of a's three children is checked, so a becomes partly checked, and root follows because
    // a is no longer plain.
    updateTreeItemCheckState(as[0], 0);
    QCOMPARE(a->checkState(0), Qt::PartiallyChecked);
    QCOMPARE(root->checkState(0), Qt::PartiallyChecked);

    // A partly checked item with children is left as it is.
    updateTreeItemCheckState(a, 0);
    QCOMPARE(as[1]->checkState(0), Qt::Unchecked);

    a->setCheckState(0, Qt::Checked);
    updateTreeItemCheckState(a, 0);
    for (QTreeWidgetItem* i : as) QCOMPARE(i->checkState(0), Qt::Checked);
    QCOMPARE(root->checkState(0), Qt::PartiallyChecked);  // b is still unchecked

    b->setCheckState(0, Qt::Checked);
    updateTreeItemCheckState(b, 0);
    QCOMPARE(b1->checkState(0), Qt::Checked);
    QCOMPARE(root->checkState(0), Qt::Checked);

    as[2]->setCheckState(0, Qt::Unchecked);
    updateTreeItemCheckState(as[2], 7);  // not a direction: nothing happens
    QCOMPARE(a->checkState(0), Qt::Checked);
    // The item itself is unchanged since the ignored call, so the new state of a, two of three
    // children checked, comes from this call alone.
    updateTreeItemCheckState(as[2], -1);
    QCOMPARE(a->checkState(0), Qt::PartiallyChecked);
    QCOMPARE(root->checkState(0), Qt::PartiallyChecked);
  }

  void tableItemsSortByValue() {
    QTableWidget table(3, 1);
    // Sorted as text these rows would keep the order given here, since "1" comes before "9" and
    // "9." before "90". The values reverse it: 900, 9500, 10000. The last one is an int among
    // doubles, so the comparison must work across both types.
    const QList<QPair<QString, QVariant>> rows{{"10 kBq", 10000.0}, {"9.5 kBq", 9500.0}, {"900 Bq", 900}};
    for (int r = 0; r < rows.size(); ++r) {
      auto* item = new myQTableWidgetItem(rows[r].first);
      item->setData(Qt::UserRole, rows[r].second);
      // The table takes ownership of the item, so nothing here deletes it.
      table.setItem(r, 0, item);
    }
    table.sortItems(0, Qt::AscendingOrder);
    QCOMPARE(table.item(0, 0)->text(), QStringLiteral("900 Bq"));
    QCOMPARE(table.item(1, 0)->text(), QStringLiteral("9.5 kBq"));
    QCOMPARE(table.item(2, 0)->text(), QStringLiteral("10 kBq"));
    // With equal texts only the stored values can decide. 9 and 10 also tell numbers from text, as
    // "10" would sort before "9".
    myQTableWidgetItem same1(QStringLiteral("x")), same2(QStringLiteral("x"));
    same1.setData(Qt::UserRole, 10);
    same2.setData(Qt::UserRole, 9);
    QVERIFY(same2 < same1);
    QVERIFY(!(same1 < same2));
  }
};

QTEST_MAIN(ResourcesIconsTest)
#include "test_resources_icons.moc"
