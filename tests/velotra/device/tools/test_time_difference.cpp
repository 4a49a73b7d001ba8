// The time-difference plot on the simulated two-channel board (serial 65):
// the peak at the delay difference and its mirror, the window cut, the axes,
// the setters and their failures, the closing exits, and a picture.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <vector>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "Prompts.h"
#include "Spectra.h"
#include "TimeDifferencePlot.h"
#include "support_tools.h"
#include "ui_TimeDifferencePlot.h"
#include "varnmca_sim.h"

using namespace toolstest;
using VARN::varn_DeltaTPlot;

namespace {

// A write the test relies on: it must go through.
void rawSetChecked(VARN_MCA_HANDLE node, const char* codename, double v) {
  QCOMPARE(VARN_MCA_SetData(VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, codename),
                            VARN_MCA_DATA_PARAMVALUE, 1, v),
           0);
}

uint32_t dtField(VARN::Board* b, int bit) {
  uint32_t v = 99;
  VARN_MCA_GetData(b->dtSpectra()[0]->getHandle(), VARN_MCA_DATA_DTSPECTRUM, uint64_t(bit), &v);
  return v;
}

VARN_MCA_HANDLE ch(VARN::Board* b, int c) { return b->channels()[size_t(c)]->getHandle(); }

bool acquiring(VARN::Board* b) { return raw(b->getHandle(), VARN::PARAM_ACQRUNNING) != 0; }

// The board of two channels, its delays (ns) and window (ns) set on the device.
VARN::Board* twoChannelBoard(double delay0, double delay1, double window) {
  VARN::Board* b = openBoard("eth://" + VARN::Board::networkAddress(kSerialB));
  if (!b) return nullptr;
  for (int c = 0; c < 2; ++c) {
    rawSetChecked(ch(b, c), VARN::PARAM_CH_TRIGGER_DELAY, c == 0 ? delay0 : delay1);
    rawSetChecked(ch(b, c), VARN::PARAM_CH_COINCWIN_LEN, window);
  }
  // The model reads values afresh from the device.
  for (int c = 0; c < 2; ++c)
    for (const char* p : {VARN::PARAM_CH_TRIGGER_DELAY, VARN::PARAM_CH_COINCWIN_LEN})
      b->channels()[size_t(c)]->getParameter(p)->getValue();
  return b;
}

// The graph's bin of most counts, as (time, counts).
QPair<double, double> peak(QCPGraph* g) {
  QPair<double, double> best{0, -1};
  for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
    if (it->value > best.second) best = {it->key, it->value};
  return best;
}

}  // namespace

class TimeDifferenceTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    buildNetwork();
    VARN_SIM_ClearFailures();
  }
  void cleanup() { resetModel(); }

  // Delays 0.2 and 0.5 us: the peak sits in the one bin at +0.3 us from
  // channel 0, at -0.3 us from channel 1; nothing shows beyond the window
  // although the device counts chance pairs over the whole range.
  void peakAtDelayDifference() {
    ScopedPrompts p;
    VARN::Board* b = twoChannelBoard(200, 500, 200);
    QVERIFY(b);
    bool windowFlag = false, delayFlags[2] = {false, false};
    varn_DeltaTPlot d(b, 0, &windowFlag, delayFlags);
    QVERIFY(!d.failedToOpen());
    QCOMPARE(dtField(b, 4), 1u);
    QCOMPARE(dtField(b, 8), 0u);
    QVERIFY(acquiring(b));
    QCOMPARE(d.bins(), 1024);
    QCOMPARE(d.halfRange(), 5.12);  // 512 bins of 10 ns

    struct Case {
      int ref;
      double centre;
    };
    for (const Case& c : {Case{0, 0.3}, Case{1, -0.3}}) {
      if (c.ref != d.refChannel()) d.form()->comboBox_refch->setCurrentIndex(c.ref);
      QCOMPARE(d.refChannel(), c.ref);
      QCOMPARE(dtField(b, 8), uint32_t(c.ref));
      QCOMPARE(d.graph()->dataCount(), 0);  // cleared by the change
      VARN_SIM_AdvanceTime(30);
      d.Replot();
      QCOMPARE(d.graph()->dataCount(), 1024);
      const QPair<double, double> top = peak(d.graph());
      QVERIFY2(qAbs(top.first - c.centre) < 1e-9, qPrintable(QString::number(top.first)));
      QVERIFY(top.second > 100);
      // The peak holds nearly all true pairs; its neighbours only chance ones.
      for (auto it = d.graph()->data()->constBegin(); it != d.graph()->data()->constEnd(); ++it) {
        if (it->key > c.centre + 0.2 + 1e-9 || it->key < c.centre - 0.2 - 1e-9)
          QCOMPARE(it->value, 0.0);
        if (qAbs(it->key - c.centre) > 0.005 && qAbs(it->key - c.centre) < 0.2)
          QVERIFY(it->value < top.second / 10);
      }
      // The window is drawn around the same centre, full height.
      QCOMPARE(d.centreLine()->start->coords().x(), c.centre);
      QCOMPARE(d.windowRect()->topLeft->coords().x(), c.centre - 0.2);
      QCOMPARE(d.windowRect()->bottomRight->coords().x(), c.centre + 0.2);
      QCOMPARE(d.plot()->yAxis->range().upper, top.second + 100);
      QCOMPARE(d.plot()->xAxis->range().lower, -5.12);
      QCOMPARE(d.plot()->xAxis->range().upper, 5.12);
    }
    // The device did count outside the window: the cut is the plot's.
    std::vector<uint64_t> counts(size_t(DTSPECTRUM_MAXLEN), 0);
    QCOMPARE(VARN_MCA_GetData(b->dtSpectra()[0]->getHandle(), VARN_MCA_DATA_DTSPECTRUM, 1,
                              counts.data()),
             0);
    uint64_t outside = 0;
    for (int g = 0; g < 400; ++g) outside += counts[size_t(g)];
    QVERIFY(outside > 0);
    QVERIFY(!windowFlag && !delayFlags[0] && !delayFlags[1]);
    d.OkClicked();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(dtField(b, 4), 0u);
    QVERIFY(!acquiring(b));
  }

  // One count in every bin, delays 0, window 0.2 us, bins of 10 ns: the
  // bins from -0.2 to +0.2 keep theirs (41, both edges included); the
  // axes by scale and zoom.
  void windowAndAxes() {
    ScopedPrompts p;
    VARN::Board* b = twoChannelBoard(0, 0, 200);
    QVERIFY(b);
    varn_DeltaTPlot d(b, 0, nullptr, nullptr);
    QVERIFY(!d.failedToOpen());
    const std::vector<uint64_t> ones(1024, 1);
    QCOMPARE(VARN_SIM_SetDtCounts(kSerialB, ones.data(), 1024), 0);
    d.Replot();
    int kept = 0;
    double first = 1e9, last = -1e9;
    for (auto it = d.graph()->data()->constBegin(); it != d.graph()->data()->constEnd(); ++it)
      if (it->value > 0) {
        ++kept;
        first = qMin(first, it->key);
        last = qMax(last, it->key);
      }
    QCOMPARE(kept, 41);
    QCOMPARE(first, -0.2);
    QCOMPARE(last, 0.2);
    QCOMPARE(d.plot()->yAxis->range().upper, 101.0);

    // Auto scale: the window and ten bins (0.1 us) either side.
    d.form()->checkBox_autoscale->setChecked(true);
    d.Replot();
    QCOMPARE(d.plot()->xAxis->range().lower, -0.3);
    QCOMPARE(d.plot()->xAxis->range().upper, 0.3);
    d.form()->checkBox_autoscale->setChecked(false);

    // Wheel or band ranges never pass +-halfRange.
    d.plot()->xAxis->setRange(-100, 2);
    QCOMPARE(d.plot()->xAxis->range().lower, -5.12);
    QCOMPARE(d.plot()->xAxis->range().upper, 2.0);

    // A Control-drag zooms; refreshes keep its time range but reset the
    // counts range; a double click gives the full range back.
    d.resize(900, 600);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.Replot();
    QWidget* plot = d.plot();
    const QPoint from(plot->width() / 3, plot->height() / 4),
        to(2 * plot->width() / 3, plot->height() / 2);
    QTest::mousePress(plot, Qt::LeftButton, Qt::ControlModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ControlModifier, to);
    QVERIFY(d.zoomed());
    const QCPRange zoomedX = d.plot()->xAxis->range();
    QVERIFY(zoomedX.lower > -5.12 && zoomedX.upper < 5.12 && zoomedX.size() < 5);
    d.Replot();
    QCOMPARE(d.plot()->xAxis->range().lower, zoomedX.lower);
    QCOMPARE(d.plot()->yAxis->range().lower, 0.0);
    QCOMPARE(d.plot()->yAxis->range().upper, 101.0);
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, from);
    QVERIFY(!d.zoomed());
    d.Replot();
    QCOMPARE(d.plot()->xAxis->range().lower, -5.12);

    // Log scale takes effect after its half-second pause.
    d.form()->checkBox_logscale->setChecked(true);
    QVERIFY(!d.refreshTimer()->isActive());
    QTRY_COMPARE(d.plot()->yAxis->scaleType(), QCPAxis::stLogarithmic);
    QVERIFY(d.refreshTimer()->isActive());
    d.form()->checkBox_logscale->setChecked(false);
    QTRY_COMPARE(d.plot()->yAxis->scaleType(), QCPAxis::stLinear);
    d.CancelClicked();
  }

  // The form from the device, and each setter's write and read-back.
  void settersReachTheDevice() {
    ScopedPrompts p;
    // A window above the limit (rise 4 + flat 0.8 x 50 % = 4.4 us).
    VARN::Board* b = twoChannelBoard(0, 0, 6000);
    QVERIFY(b);
    bool windowFlag = false, delayFlags[2] = {false, false};
    varn_DeltaTPlot d(b, 1, &windowFlag, delayFlags);
    QVERIFY(!d.failedToOpen());
    Ui::varn_DeltaTPlot* f = d.form();
    const QString micro = QStringLiteral(" [") + QChar(0x03BC) + QStringLiteral("s]");
    QCOMPARE(f->label_4->text(), QStringLiteral("Coincidence delay") + micro);
    QCOMPARE(f->label_5->text(), QStringLiteral("Coincidence window length") + micro);
    QCOMPARE(f->label_coinc_win->text(),
             QStringLiteral("(maximum allowed value 4.4 ") + QChar(0x03BC) + QStringLiteral("s)"));
    QCOMPARE(f->doubleSpinBox_coinc_win->value(), 4.4);
    QCOMPARE(raw(ch(b, 0), VARN::PARAM_CH_COINCWIN_LEN), 4400.0);
    QCOMPARE(raw(ch(b, 1), VARN::PARAM_CH_COINCWIN_LEN), 4400.0);
    QCOMPARE(f->comboBox_refch->currentIndex(), 1);
    QCOMPARE(f->comboBox_refch->count(), 2);
    QCOMPARE(f->comboBox_mode_ch0->count(), 2);
    QCOMPARE(f->comboBox_mode_ch0->currentData().toString(), QStringLiteral("TRG_MODE_COINC"));
    QVERIFY(!f->comboBox_mode_ch0->isEnabled());
    QVERIFY(!f->doubleSpinBox_delay_ch0->keyboardTracking());

    f->doubleSpinBox_delay_ch1->setValue(0.8);
    QCOMPARE(raw(ch(b, 1), VARN::PARAM_CH_TRIGGER_DELAY), 800.0);
    QCOMPARE(raw(ch(b, 0), VARN::PARAM_CH_TRIGGER_DELAY), 0.0);
    QVERIFY(delayFlags[1] && !delayFlags[0] && !windowFlag);
    f->doubleSpinBox_coinc_win->setValue(9);  // clamped by the limit
    QCOMPARE(raw(ch(b, 0), VARN::PARAM_CH_COINCWIN_LEN), 4400.0);
    f->doubleSpinBox_coinc_win->setValue(1.0);
    QCOMPARE(raw(ch(b, 0), VARN::PARAM_CH_COINCWIN_LEN), 1000.0);
    QCOMPARE(raw(ch(b, 1), VARN::PARAM_CH_COINCWIN_LEN), 1000.0);
    QVERIFY(windowFlag);
    VARN_MCA_HANDLE dt = b->dtSpectra()[0]->getHandle();
    f->spinBox_nbins->setValue(256);
    QCOMPARE(raw(dt, VARN::PARAM_DT_SPECTRUM_NBINS), 256.0);
    QCOMPARE(d.halfRange(), 1.28);  // 128 bins of 10 ns
    f->spinBox_step_T->setValue(25);
    QCOMPARE(raw(dt, VARN::PARAM_DT_SPECTRUM_STEP), 25.0);
    QCOMPARE(d.halfRange(), 3.2);  // 128 bins of 25 ns
    QVERIFY(acquiring(b));
    QVERIFY(d.refreshTimer()->isActive());
    QVERIFY(p.scripted.asked().isEmpty());
    d.CancelClicked();
  }

  // A refused write: the table's box, the timer stopped until a later
  // setter succeeds. A failed read leaves the plot as it was.
  void failuresAreTold() {
    ScopedPrompts p;
    VARN::Board* b = twoChannelBoard(0, 0, 200);
    QVERIFY(b);
    varn_DeltaTPlot d(b, 0, nullptr, nullptr);
    const std::vector<uint64_t> ones(1024, 1);
    QCOMPARE(VARN_SIM_SetDtCounts(kSerialB, ones.data(), 1024), 0);
    d.Replot();
    QCOMPARE(d.graph()->dataCount(), 1024);

    VARN_SIM_InjectFailure(VARN_SIM_OP_SETDATA, VARN_MCA_DATA_PARAMVALUE, -7, 0, 1);
    d.form()->doubleSpinBox_delay_ch0->setValue(0.4);
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].title, QStringLiteral("DT spectrum Ch Delay"));
    QVERIFY(p.scripted.asked()[0].text.startsWith(
        QStringLiteral("An error occurred setting new delay for DTSpectrum: ")));
    QVERIFY(p.scripted.asked()[0].text.endsWith(QStringLiteral("[ERR -7]")));
    QVERIFY(!d.refreshTimer()->isActive());
    d.form()->doubleSpinBox_coinc_win->setValue(0.3);
    QVERIFY(d.refreshTimer()->isActive());
    QCOMPARE(p.scripted.asked().size(), 1);

    QCOMPARE(VARN_SIM_SetDtCounts(kSerialB, ones.data(), 1024), 0);
    d.Replot();
    auto sum = [&d] {
      double s = 0;
      for (auto it = d.graph()->data()->constBegin(); it != d.graph()->data()->constEnd(); ++it)
        s += it->value;
      return s;
    };
    QCOMPARE(sum(), 61.0);  // -0.3 to +0.3 us
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_DTSPECTRUM, -7, 0, 1);
    d.Replot();
    QCOMPARE(sum(), 61.0);
    QCOMPARE(p.scripted.asked().size(), 1);
    d.CancelClicked();

    // A board without the spectrum: told, nothing shown.
    VARN::Board* one = openBoard("eth://" + VARN::Board::networkAddress(kSerialC) + ":8000");
    QVERIFY(one);
    varn_DeltaTPlot none(one, 0, nullptr, nullptr);
    QVERIFY(none.failedToOpen());
    QCOMPARE(none.exec(), int(QDialog::Rejected));
    QCOMPARE(p.scripted.asked().size(), 2);
    QCOMPARE(p.scripted.asked()[1].title, QStringLiteral("DT spectrum"));
  }

  // Every way out disables the spectrum and leaves the board as it was
  // before the plot opened; only Apply accepts.
  void closingExits() {
    struct Case {
      const char* name;
      bool acquiringBefore;
      int result;
    };
    const Case cases[] = {
        {"apply", false, QDialog::Accepted},  {"cancel", false, QDialog::Rejected},
        {"escape", false, QDialog::Rejected}, {"close", false, QDialog::Rejected},
        {"cancel", true, QDialog::Rejected},  {"apply", true, QDialog::Accepted}};
    for (const Case& c : cases) {
      buildNetwork();
      ScopedPrompts p;
      VARN::Board* b = twoChannelBoard(0, 0, 200);
      QVERIFY(b);
      if (c.acquiringBefore) b->HandleAcqRunStatus("TRUE");
      varn_DeltaTPlot d(b, 0, nullptr, nullptr);
      d.show();
      const QString how = QString::fromLatin1(c.name);
      if (how == QLatin1String("apply"))
        d.form()->pushButton_apply->click();
      else if (how == QLatin1String("cancel"))
        d.form()->pushButton_cancel->click();
      else if (how == QLatin1String("escape"))
        QTest::keyClick(&d, Qt::Key_Escape);
      else
        d.close();
      QVERIFY2(d.isHidden(), c.name);
      QCOMPARE(d.result(), c.result);
      QCOMPARE(dtField(b, 4), 0u);
      QCOMPARE(acquiring(b), c.acquiringBefore);
      QVERIFY(!d.refreshTimer()->isActive());
      QVERIFY(p.scripted.asked().isEmpty());
      resetModel();
    }
  }

  void pictures() {
    if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS")) QSKIP("VELOTRA_SCREENS not set");
    ScopedPrompts p;
    VARN::Board* b = twoChannelBoard(200, 500, 400);
    QVERIFY(b);
    varn_DeltaTPlot d(b, 0, nullptr, nullptr);
    d.form()->checkBox_autoscale->setChecked(true);
    VARN_SIM_AdvanceTime(60);
    d.Replot();
    d.resize(1200, 800);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.Replot();
    QTest::qWait(100);
    QDir().mkpath(qEnvironmentVariable("VELOTRA_SCREENS"));
    QVERIFY(d.grab().save(qEnvironmentVariable("VELOTRA_SCREENS") + "/time_difference.png"));
    d.CancelClicked();
  }
};

QTEST_MAIN(TimeDifferenceTest)
#include "test_time_difference.moc"
