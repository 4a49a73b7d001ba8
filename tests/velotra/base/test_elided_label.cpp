// The label that never widens its window: what it shows at a given width,
// with and without a short form of its text.
#include <QtTest>

#include "ElidedLabel.h"

class ElidedLabelTest : public QObject {
  Q_OBJECT

 private slots:
  // The whole text where it fits, the short form where only that fits,
  // either cut where neither does; a new text never shows the short form of
  // the one before.
  void showsWhatFits() {
    ElidedLabel l(QStringLiteral("Elapsed LiveTime = 12.5; RealTime = 13.0; ICR = 2.8 kcps"));
    l.setStyleSheet(QStringLiteral("QLabel { padding-left: 3px; padding-right: 3px; }"));
    l.setShortText(QStringLiteral("LT 12.5 s; RT 13.0 s; ICR 2.8 kcps"));
    l.ensurePolished();
    const int whole = l.wholeWidth(), least = l.shortWidth();
    QVERIFY2(least < whole, qPrintable(QStringLiteral("%1 %2").arg(least).arg(whole)));

    l.resize(whole, 20);
    QVERIFY(!l.isElided());
    QCOMPARE(l.shownText(), l.text());
    l.resize(least, 20);
    QVERIFY(l.isElided());
    QCOMPARE(l.shownText(), QStringLiteral("LT 12.5 s; RT 13.0 s; ICR 2.8 kcps"));
    l.resize(least - 10, 20);
    QVERIFY2(l.shownText().startsWith(QStringLiteral("LT 12.5 s;")) && l.shownText().endsWith(QChar(0x2026)),
             qPrintable(l.shownText()));

    l.setText(QStringLiteral("Elapsed LiveTime = 14.0; RealTime = 14.5; ICR = 2.9 kcps"));
    l.resize(least, 20);
    QVERIFY2(l.shownText().startsWith(QStringLiteral("Elapsed")) && l.shownText().endsWith(QChar(0x2026)),
             qPrintable(l.shownText()));
    QCOMPARE(l.shortWidth(), l.wholeWidth());
  }

  // A width asked for holds for the text it was asked with only.
  void preferredWidthFollowsItsText() {
    ElidedLabel l(QStringLiteral("Total throughput: 2.8 kcps"));
    const int natural = l.sizeHint().width();
    l.setPreferredWidth(40);
    QCOMPARE(l.sizeHint().width(), 40);
    l.setText(QStringLiteral("Total throughput: 2.9 kcps"));
    QCOMPARE(l.sizeHint().width(), natural);
  }
};

QTEST_MAIN(ElidedLabelTest)
#include "test_elided_label.moc"
