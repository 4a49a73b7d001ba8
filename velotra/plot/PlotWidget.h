// The least host of a plot: owns one CGrapher and paints it over the whole
// widget. No interaction, no document.
#pragma once

#include <QWidget>
#include <memory>

class CGrapher;

class PlotWidget : public QWidget {
  Q_OBJECT
 public:
  explicit PlotWidget(QWidget* parent = nullptr);
  ~PlotWidget() override;
  CGrapher* grapher() const { return plotGrapher.get(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<CGrapher> plotGrapher;
};
