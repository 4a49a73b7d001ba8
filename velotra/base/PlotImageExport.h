// Saving a plot as a raster image of a chosen size: Qt's file dialog with a
// width, a height and a keep-aspect-ratio switch, and the export itself.
#pragma once

#include <QFileDialog>
#include <QSize>

class CGrapher;
class QCheckBox;
class QLabel;
class QSpinBox;

class SavePlotFileDialog : public QFileDialog {
  Q_OBJECT
 public:
  explicit SavePlotFileDialog(QWidget* parent);

  // Sets both sizes without the coupling, and the aspect ratio from them
  // when the height is above 0.
  void setImageSize(int width, int height);
  QSize imageSize() const;
  void setKeepAspectRatio(bool keep);
  bool isKeepAspectRatio() const;
  void setKeepAspectRatioEnabled(bool enabled);
  bool isKeepAspectRatioEnabled() const;

 private slots:
  void widthChanged();
  void heightChanged();

 private:
  QWidget* row_ = nullptr;
  QCheckBox* keepAspect_ = nullptr;
  QSpinBox* width_ = nullptr;
  QSpinBox* height_ = nullptr;
  QLabel* widthLabel_ = nullptr;
  QLabel* heightLabel_ = nullptr;
  double aspectRatio_ = 1.0;
};

// Asks for an image file (proposed: the base name of name + "_Plot." + the
// last used format, in the saving root) and size, paints the plot into it
// and saves it. On acceptance name becomes the chosen absolute path. False
// for a null plot, a cancelled dialog or a failed write (which is reported).
bool exportPlotImage(QString& name, CGrapher* plot, QWidget* parent);
