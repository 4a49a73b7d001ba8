// Stand-in for the spectrum plot: draws the document's spectrum (counts on a
// logarithmic axis over energy, or channels without a calibration) and
// nothing else. No zoom, no ROIs, no cursor.
#pragma once

#include <QWidget>
#include <memory>

class CGrapher;

class SpectrumPlotWidget : public QWidget {
  Q_OBJECT
 public:
  explicit SpectrumPlotWidget(QWidget* parent = nullptr);
  ~SpectrumPlotWidget() override;

  // Takes the counts and the energy calibration of the document and redraws.
  void updatePlot(void* gxHandle);
  bool isMcsMode() const { return false; }
  CGrapher* grapher() const { return grapher_.get(); }
  int pointCount() const { return points_; }

 signals:
  void updateMenusAtMW(bool bUpdateTovrinData);
  void lookForNuclide(double dEn);
  void lookForCandidates(bool bFromCandidates);
  void sendLogBookInsertToMW(int iActionId, QString strComments);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<CGrapher> grapher_;
  int points_ = 0;
};
