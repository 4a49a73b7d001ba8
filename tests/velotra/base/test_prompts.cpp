// The prompts seam: scripted answers in order, defaults when none is left,
// every question recorded.
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QTimer>
#include <QtTest>

#include "Prompts.h"

// Shows that code asking through prompts() can run with nobody at the screen. While a
// ScopedPrompts lives, prompts() answers from its scripted queue, so the first two tests push
// their answers before they ask. The last test creates no ScopedPrompts and so reaches the real Qt
// dialogs, which a timer has to answer.
class PromptsTest : public QObject {
  Q_OBJECT
 private slots:
  void scriptedAnswersThenDefaults() {
    ScopedPrompts p;
    p.scripted.pushButton(QMessageBox::Yes);
    p.scripted.pushText(QStringLiteral("/tmp/a.gxml"));
    QCOMPARE(prompts().question(nullptr, "t", "q?"), QMessageBox::Yes);
    QCOMPARE(prompts().saveFileName(nullptr, "Save", QString(), QString()), QStringLiteral("/tmp/a.gxml"));
    // Nothing left: the default button, else the escape-like one.
    QCOMPARE(prompts().question(nullptr, "t", "again?", QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
             QMessageBox::Yes);
    QCOMPARE(prompts().question(nullptr, "t", "again?"), QMessageBox::No);
    QCOMPARE(prompts().openFileName(nullptr, "Open", QString(), QString()), QString());
    bool ok = false;
    QCOMPARE(prompts().text(nullptr, "t", "name", "keep", &ok), QStringLiteral("keep"));
    QVERIFY(ok);
    QDialog d;
    QCOMPARE(prompts().exec(&d), int(QDialog::Rejected));
    // Two of the seven calls above took scripted answers and five fell back to defaults; all are
    // recorded. Index 2 is the first "again?", after the Yes question and the save dialog.
    QCOMPARE(p.scripted.asked().size(), 7);
    QCOMPARE(p.scripted.asked()[0].answer, QStringLiteral("Yes"));
    QCOMPARE(p.scripted.asked()[2].text, QStringLiteral("again?"));
  }

  void cancelAndDialogs() {
    ScopedPrompts p;
    p.scripted.pushCancel();
    // Starts as true so that the check below proves the cancel wrote false.
    bool ok = true;
    QCOMPARE(prompts().text(nullptr, "t", "name", "x", &ok), QString());
    QVERIFY(!ok);
    QDialog d;
    bool touched = false;
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* dlg) { touched = dlg == &d; });
    QCOMPARE(prompts().exec(&d), int(QDialog::Accepted));
    QVERIFY(touched);
  }

  // The toolkit's own questions, as a user gets them: the window is wide
  // enough for its title, the answer comes back, a cancel gives the default.
  void realQuestionsShowTheirTitle() {
    const QString title = QStringLiteral("New administrator password");
    int width = 0;
    QString typed;
    const auto answer = [&](bool accept) {
      // The prompt blocks in its own event loop, so the answer is queued before the question is
      // asked and runs once the dialog is up. accept is copied because answer() has returned by
      // then.
      QTimer::singleShot(0, [&, accept] {
        auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        width = d->width();
        if (!accept) return d->reject();
        d->setTextValue(QStringLiteral("N3w-admin-pass"));
        d->accept();
      });
    };
    bool ok = false;
    answer(true);
    typed = prompts().text(nullptr, title, QStringLiteral("Again:"), QString(), &ok, QLineEdit::Password);
    QVERIFY(ok);
    QCOMPARE(typed, QStringLiteral("N3w-admin-pass"));
    QFont bold = QApplication::font();
    bold.setBold(true);
    QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(title) + 100, qPrintable(QString::number(width)));
    answer(false);
    // ok is still true from the accepted password, so the false below must come from this cancel.
    QCOMPARE(prompts().integer(nullptr, title, QStringLiteral("Count:"), 7, 0, 10, &ok), 7);
    QVERIFY(!ok);
  }
};

QTEST_MAIN(PromptsTest)
#include "test_prompts.moc"
