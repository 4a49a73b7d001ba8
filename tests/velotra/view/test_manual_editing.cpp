// ROIs and peaks added and removed through the view's commands and the
// plot's requests change exactly what they name; edits after a fit mark the
// document unsaved.
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <vector>

#include "SpectrumPlotWidget.h"
#include "MeasuredFigures.h"
#include "gx.h"
#include "support_view.h"

using namespace viewtest;

namespace {
using Limits = std::pair<int, int>;
// Lists the limits in index order. A ROI whose handler or limits cannot be read is left out, so a
// position here equals the document's index only while every read succeeds.
std::vector<Limits> rois(void* doc) {
  std::vector<Limits> out;
  int n = 0;
  gxROIGetNoOfRois(doc, &n);
  for (int i = 0; i < n; ++i) {
    void* roi = nullptr;
    Limits l{0, 0};
    if (gxROIGetHandlerFromIndex(doc, i, &roi) == 0 && gxROIGetLimits(doc, roi, &l.first, &l.second) == 0)
      out.push_back(l);
  }
  return out;
}
std::vector<double> centroids(void* doc) {
  std::vector<double> out;
  for (const PeakRow& r : peakRows(doc)) out.push_back(r.centroid);
  return out;
}
// Both limits belong to the ROI, and the first match wins. -1 means no ROI holds the channel, so a
// caller must have a hit before using the result as an index.
int roiIndexHolding(void* doc, double channel) {
  const auto r = rois(doc);
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i].first <= channel && channel <= r[i].second) return int(i);
  return -1;
}
// Cs-137 at 661.657 keV lies at channel 661.657 / (3000 / 8192) - 0.5.
constexpr double kCsChannel = 1806.28;
}  // namespace

// Each test emits the plot's signals or calls the view's commands, then reads the document back
// through the gx functions and compares it with a copy taken before. The copies are edited the
// same way as the document, so a comparison of whole lists also catches changes to ROIs or peaks
// that were not named. Answers to dialogs must be queued before the signal that opens them.
class ManualEditingTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void manualRoiAddsOneRoiAndItsPeak();
  void roisRemovedByIndexAndAtTheCursor();
  void peaksInsertedAndRemovedAtTheCursor();
  void roiLimitsDialog();
  void workingRegionLines();
  void editsAfterAFitMarkUnsaved();

 private:
  View v_;
};

// Qt Test runs this before every test function and skips the test if a check here fails. Each test
// thus starts from a new view with the demo spectrum and cannot see the edits of another.
void ManualEditingTest::init() {
  v_ = makeView();
  QVERIFY(v_->openFile(demoSpectrum()));
  calibrateDemoFwhm(v_->gxHandle);
  // The ROIs and peaks the tests edit come from these two steps; marking runs only if the search
  // succeeded.
  QVERIFY(v_->peakSearch() && v_->peakMarking());
}

void ManualEditingTest::manualRoiAddsOneRoiAndItsPeak() {
  // A clean document with no ROI around channel 5000.
  const auto before = rois(v_->gxHandle);
  const auto peaksBefore = centroids(v_->gxHandle);
  // A spy records only what is emitted after its creation, so it has to exist before the first
  // selection.
  QSignalSpy log(v_.get(), &TovrinSplitWidget::sendLogBookInsertToMW);
  emit v_->plot->ROIselected(10.7, 12.9);  // 2 channels: ignored
  QCOMPARE(rois(v_->gxHandle), before);
  QCOMPARE(log.count(), 0);
  // Both ends are cut, not rounded: 5020.8 gives channel 5020, where rounding would give 5021.
  emit v_->plot->ROIselected(5000.3, 5020.8);
  const auto after = rois(v_->gxHandle);
  QCOMPARE(after.size(), before.size() + 1);
  QVERIFY(std::find(after.begin(), after.end(), Limits{5000, 5020}) != after.end());
  // With one ROI more and the new one found, finding every old one with its old limits shows that
  // none was moved, split or merged.
  for (const Limits& l : before) QVERIFY(std::find(after.begin(), after.end(), l) != after.end());
  const auto peaksAfter = centroids(v_->gxHandle);
  QCOMPARE(peaksAfter.size(), peaksBefore.size() + 1);
  // One entry for two selections: the narrow one that was ignored left no trace in the log book.
  QCOMPARE(log.count(), 1);
  QCOMPARE(log.at(0).at(1).toString(), QStringLiteral("ROI manually added [5000-5020]"));
  QCOMPARE(v_->lastReportCode(), 12);
  QVERIFY(!v_->isDocSaved());
}

void ManualEditingTest::roisRemovedByIndexAndAtTheCursor() {
  auto before = rois(v_->gxHandle);
  const int cs = roiIndexHolding(v_->gxHandle, kCsChannel);
  QVERIFY(cs >= 0);
  emit v_->plot->removeThisROI(cs);
  auto after = rois(v_->gxHandle);
  // The expected list loses the entry at the same index, so the ROIs behind it move down by one in
  // both lists.
  before.erase(before.begin() + cs);
  QCOMPARE(after, before);

  // At the cursor: outside every ROI nothing changes; on a ROI's first channel that ROI goes.
  v_->plot->moveCursorTo(v_->plot->convertX(v_->gxHandle, 10, 0));
  QVERIFY(!v_->roiRemoveAtCursor());
  QCOMPARE(rois(v_->gxHandle), before);
  // The first channel is the edge case: the lower limit still counts as inside the ROI.
  v_->plot->moveCursorTo(v_->plot->convertX(v_->gxHandle, before[2].first, 0));
  QVERIFY(v_->roiRemoveAtCursor());
  before.erase(before.begin() + 2);
  QCOMPARE(rois(v_->gxHandle), before);

  v_->removeAllROIs_slot();
  QVERIFY(rois(v_->gxHandle).empty());
  // No peak outlives the ROIs: removing all of them empties the peak list too.
  QVERIFY(centroids(v_->gxHandle).empty());
}

void ManualEditingTest::peaksInsertedAndRemovedAtTheCursor() {
  const auto before = centroids(v_->gxHandle);
  // Outside the working region: refused with a message.
  int first = 0, last = 0;
  QCOMPARE(gxPMGetRegion(v_->gxHandle, &first, &last), 0);
  // One channel past the last is the nearest position that must be refused.
  v_->plot->moveCursorTo(v_->plot->convertX(v_->gxHandle, last + 1, 0));
  // Forgets earlier messages, so the count of 1 below belongs to this refusal alone.
  answers().clearAsked();
  v_->peakAdd();
  QCOMPARE(centroids(v_->gxHandle), before);
  QCOMPARE(answers().asked().size(), 1);

  // A channel of the continuum, far from every peak, at 2400 keV.
  const double channel = 2400 / (3000.0 / 8192);
  v_->plot->moveCursorTo(v_->plot->convertX(v_->gxHandle, channel, 0));
  emit v_->plot->insertPeakAtPos(true);
  auto after = centroids(v_->gxHandle);
  QCOMPARE(after.size(), before.size() + 1);
  // The new peak sits on a whole channel: 2400 / 0.3662109375 = 6553.6 becomes 6554. Whole numbers
  // are exact in a double, so the search with == below is sound.
  const double added = double(roundHalfAway(channel));
  QVERIFY(std::find(after.begin(), after.end(), added) != after.end());
  peakType type = peakType(0);
  QCOMPARE(gxPEAKGetType(v_->gxHandle, added, &type), 0);
  QCOMPARE(int(type), 3);
  // Starts as the opposite of the expected value, so a call that left it untouched would fail the
  // check.
  bool free = true;
  QCOMPARE(gxPEAKGetFitPosition(v_->gxHandle, added, &free), 0);
  QVERIFY(!free);  // inserted as fixed

  emit v_->plot->removePeakAtPos(added);
  // Comparing the whole list shows that the removal took only the inserted peak and shifted no
  // other centroid.
  QCOMPARE(centroids(v_->gxHandle), before);
  v_->peakRemove(0);
  QCOMPARE(centroids(v_->gxHandle), before);
}

void ManualEditingTest::roiLimitsDialog() {
  const int cs = roiIndexHolding(v_->gxHandle, kCsChannel);
  const auto before = rois(v_->gxHandle);
  const Limits was = before[size_t(cs)];
  // Ok with new limits: only this ROI changes.
  answers().pushDialog(QDialog::Accepted, [](QDialog* d) {
    auto* start = d->findChild<QSpinBox*>(QStringLiteral("roiStart"));
    auto* end = d->findChild<QSpinBox*>(QStringLiteral("roiEnd"));
    // A failed check returns from the lambda only: the test is marked as failed, but the code
    // after the signal still runs.
    QVERIFY(start && end);
    // The spin boxes' ranges must not let a limit cross the peak, so the start ends below its
    // channel and the end begins above it.
    QVERIFY(start->maximum() < kCsChannel && end->minimum() > kCsChannel);
    start->setValue(start->value() - 2);
    end->setValue(end->value() + 2);
  });
  emit v_->plot->updateThisROILimits(cs);
  auto after = rois(v_->gxHandle);
  QCOMPARE(after[size_t(cs)], (Limits{was.first - 2, was.second + 2}));
  // Putting the old limits back into the copy lets one comparison cover all other ROIs.
  after[size_t(cs)] = was;
  QCOMPARE(after, before);
  QCOMPARE(v_->lastReportCode(), 10);

  // Cancel after live changes: the limits come back.
  answers().pushDialog(QDialog::Rejected, [](QDialog* d) {
    // The end is moved by 3 while the dialog is open, to 5 above the original; rejecting must undo
    // this step.
    d->findChild<QSpinBox*>(QStringLiteral("roiEnd"))->setValue(d->findChild<QSpinBox*>(QStringLiteral("roiEnd"))->value() + 3);
  });
  emit v_->plot->updateThisROILimits(cs);
  // Cancel goes back to the limits the dialog opened with, which are those accepted before and not
  // the original ones.
  QCOMPARE(rois(v_->gxHandle)[size_t(cs)], (Limits{was.first - 2, was.second + 2}));
}

void ManualEditingTest::workingRegionLines() {
  int first = 0, last = 0;
  QCOMPARE(gxPMGetRegion(v_->gxHandle, &first, &last), 0);
  QSignalSpy log(v_.get(), &TovrinSplitWidget::sendLogBookInsertToMW);
  emit v_->plot->setWROIStartRequest(99.9);
  int f = 0, l = 0;
  QCOMPARE(gxPMGetRegion(v_->gxHandle, &f, &l), 0);
  QCOMPARE(f, 99);
  // Moving the start line leaves the end where it was.
  QCOMPARE(l, last);
  // The start is also read through the second region call: one request has to reach both regions.
  QCOMPARE(gxPSGetRegion(v_->gxHandle, &f, &l), 0);
  QCOMPARE(f, 99);
  emit v_->plot->setWROIEndRequest(50);  // below the start: nothing
  QCOMPARE(gxPMGetRegion(v_->gxHandle, &f, &l), 0);
  QCOMPARE(l, last);
  // Only the accepted start was logged; the refused end adds no entry.
  QCOMPARE(log.count(), 1);
}

void ManualEditingTest::editsAfterAFitMarkUnsaved() {
  // The fit comes first because the live refit checked at the end needs a fitted document.
  QVERIFY(v_->fitAllRois());
  QTemporaryDir dir;
  QVERIFY(v_->saveFile(dir.filePath("fitted.gxml")));
  // Without this check the unsaved state below would prove nothing, since the document could have
  // been unsaved all along.
  QVERIFY(v_->isDocSaved());
  const int cs = roiIndexHolding(v_->gxHandle, kCsChannel);
  answers().pushDialog(QDialog::Accepted, [](QDialog* d) {
    auto* end = d->findChild<QSpinBox*>(QStringLiteral("roiEnd"));
    end->setValue(end->value() + 1);
  });
  // Created after the fit and the save, so it holds only messages caused by the edit.
  QSignalSpy status(v_.get(), &TovrinSplitWidget::sendStatusBarMessage);
  emit v_->plot->updateThisROILimits(cs);
  QVERIFY(!v_->isDocSaved());
  // The live refit reported itself.
  QVERIFY(!status.isEmpty());
  // Only the last message counts, so others may come before it during the edit.
  QVERIFY(status.last().at(0).toString().contains(QStringLiteral("fit updated successfully...")));
}

QTEST_MAIN(ManualEditingTest)
#include "test_manual_editing.moc"
