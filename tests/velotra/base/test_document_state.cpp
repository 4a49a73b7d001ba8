// A document's state: who may write while it is busy, one notice per change,
// nothing after it closed, and the active document relaying only its own.
#include <QSignalSpy>
#include <QtTest>

#include "DocumentState.h"
#include "Prompts.h"

using velotra::ActiveDocument;
using velotra::DocumentChange;
using velotra::DocumentChanges;
using velotra::DocumentState;

// Drives DocumentState first on its own and then through ActiveDocument, with signal spies
// counting what each of them emits. A local int lends its address as the document handle, which is
// how a state comes to be open. Each test builds its own objects, so no busy state or count
// carries over to the next one. Most checks compare running totals, so inserting a call in the
// middle of a test shifts the expected counts after it.
class DocumentStateTest : public QObject {
  Q_OBJECT
 private slots:
  void refusalsByBusyState() {
    struct Row {
      DocumentState::Busy busy;
      DocumentChanges what;
      bool allowed;
    };
    // A combined mask is refused as soon as one part of it is: while acquiring, Records alone
    // passes and Spectrum alone does not, so both together must fail.
    const Row rows[] = {
        {DocumentState::Busy::Idle, DocumentChange::Everything, true},
        {DocumentState::Busy::Fitting, DocumentChange::Records, false},
        {DocumentState::Busy::Fitting, DocumentChange::RoisPeaks, false},
        {DocumentState::Busy::Acquiring, DocumentChange::Records, true},
        {DocumentState::Busy::Acquiring, DocumentChange::Library, true},
        {DocumentState::Busy::Acquiring, DocumentChange::RoisPeaks | DocumentChange::Calibrations,
         true},
        {DocumentState::Busy::Acquiring, DocumentChange::Spectrum, false},
        {DocumentState::Busy::Acquiring, DocumentChange::Device, false},
        {DocumentState::Busy::Acquiring, DocumentChange::Records | DocumentChange::Spectrum, false},
        {DocumentState::Busy::Procedure, DocumentChange::Records, false},
        {DocumentState::Busy::QaRun, DocumentChange::Analysis, false},
        {DocumentState::Busy::BatchRun, DocumentChange::Saved, false},
    };
    int dummy = 0;
    for (const Row& r : rows) {
      DocumentState s;
      s.setHandle(&dummy);
      s.setBusy(r.busy);
      QString reason;
      QCOMPARE(s.mayChange(r.what, &reason), r.allowed);
      // The reason is filled exactly when the change is refused, so r.allowed serves as the
      // expected value for both checks.
      QCOMPARE(reason.isEmpty(), r.allowed);
    }
  }

  void requireChangeShowsAndReportsTheRefusal() {
    ScopedPrompts p;
    int dummy = 0;
    DocumentState s;
    s.setHandle(&dummy);
    s.setBusy(DocumentState::Busy::Fitting);
    QSignalSpy refused(&s, &DocumentState::refused);
    QVERIFY(!s.requireChange(nullptr, DocumentChange::RoisPeaks));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].text, DocumentState::refusalText(DocumentState::Busy::Fitting));
    s.setBusy(DocumentState::Busy::Idle);
    // A permitted change must stay silent: the refused count is still 1 afterwards.
    QVERIFY(s.requireChange(nullptr, DocumentChange::RoisPeaks));
    QCOMPARE(refused.count(), 1);
    // Readers are held off by the worker's fit only.
    s.setBusy(DocumentState::Busy::Acquiring);
    QVERIFY(s.requireRead(nullptr));
    s.setBusy(DocumentState::Busy::Procedure);
    QVERIFY(s.mayRead());
    s.setBusy(DocumentState::Busy::Fitting);
    // Unattended: refused and handed on, but nobody is asked.
    s.setUnattended(true);
    QVERIFY(!s.requireRead(nullptr));
    QVERIFY(!s.requireChange(nullptr, DocumentChange::Records));
    // One refusal while fitting plus the two unattended ones makes 3, while the single prompt from
    // the first refusal stays the only one.
    QCOMPARE(refused.count(), 3);
    QCOMPARE(p.scripted.asked().size(), 1);
  }

  void noticesOnceAndNothingAfterClose() {
    int dummy = 0;
    DocumentState s;
    // The spies are attached before the handle is set, so the total of 2 below also proves that
    // setHandle sends no notice.
    QSignalSpy changed(&s, &DocumentState::changed);
    QSignalSpy closing(&s, &DocumentState::closing);
    s.notify(DocumentChange::Spectrum);  // no handle yet: nobody hears it
    s.setHandle(&dummy);
    s.notify(DocumentChanges());
    // Two flags passed in one call arrive as one notice carrying both.
    s.notify(DocumentChange::RoisPeaks | DocumentChange::Analysis);
    s.setBusy(DocumentState::Busy::Fitting);
    s.setBusy(DocumentState::Busy::Fitting);  // unchanged: no notice
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed[0][0].value<DocumentChanges>(), DocumentChange::RoisPeaks | DocumentChange::Analysis);
    QCOMPARE(changed[1][0].value<DocumentChanges>(), DocumentChanges(DocumentChange::Busy));
    // Closed while still fitting: the changed count must stay at 2, and the second close must not
    // emit closing again.
    s.close();
    s.close();
    s.notify(DocumentChange::Spectrum);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(closing.count(), 1);
    QVERIFY(!s.mayChange(DocumentChange::Records));
    QVERIFY(s.handle() == nullptr);
  }

  void activeDocumentRelaysOnlyTheCurrentOne() {
    int a = 0, b = 0;
    // On the heap because it is deleted below while the ActiveDocument is still alive.
    auto* first = new DocumentState;
    DocumentState second;
    first->setHandle(&a);
    second.setHandle(&b);
    ActiveDocument active;
    QSignalSpy relayed(&active, &ActiveDocument::changed);
    QSignalSpy switched(&active, &ActiveDocument::activeChanged);
    active.setCurrent(first);
    // Setting the same document twice must not connect it twice, or the single notice below would
    // be relayed as 2.
    active.setCurrent(first);
    first->notify(DocumentChange::Records);
    second.notify(DocumentChange::Records);
    QCOMPARE(relayed.count(), 1);
    active.setCurrent(&second);
    first->notify(DocumentChange::Records);
    second.notify(DocumentChange::Library);
    QCOMPARE(relayed.count(), 2);
    QCOMPARE(relayed[1][0].value<DocumentChanges>(), DocumentChanges(DocumentChange::Library));
    // The current document closes: the active one becomes none.
    second.close();
    QVERIFY(active.current() == nullptr);
    QVERIFY(active.handle() == nullptr);
    // The three switches are none to first, first to second, and second to none when it closed.
    // The repeated setCurrent(first) adds nothing.
    QCOMPARE(switched.count(), 3);
    // Deleting a document that was replaced earlier, and setting none where none is current, must
    // both leave the count at 3.
    delete first;
    active.setCurrent(nullptr);
    QCOMPARE(switched.count(), 3);
  }
};

QTEST_MAIN(DocumentStateTest)
#include "test_document_state.moc"
