/*
 * Extends the file dialog with an image size and writes a plot to a raster file of that size. The
 * two spin boxes drive each other through the aspect ratio while the check box is on, and signal
 * blockers keep one change from echoing back. exportPlotImage() fills the dialog from the settings
 * and the plot, runs it, paints the plot into an image in memory and hands that to saveImage().
 * The chosen format is remembered only after the file has been written.
 */
#include "PlotImageExport.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>

#include "CGrapher.h"
#include "FileDialogRows.h"
#include "FileIo.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"

SavePlotFileDialog::SavePlotFileDialog(QWidget* parent) : QFileDialog(parent) {
  useQtFileDialog(this);
  QBoxLayout* layout = nullptr;
  row_ = makeFileDialogRow(this, &layout);
  QWidget* inner = layout->parentWidget();
  widthLabel_ = new QLabel(tr("Width (pixels)"), inner);
  width_ = new QSpinBox(inner);
  width_->setObjectName(QStringLiteral("spinBoxWidth"));
  heightLabel_ = new QLabel(tr("Height (pixels)"), inner);
  height_ = new QSpinBox(inner);
  height_->setObjectName(QStringLiteral("spinBoxHeight"));
  keepAspect_ = new QCheckBox(tr("keep aspect ratio"), inner);
  keepAspect_->setObjectName(QStringLiteral("checkBoxKeepAspectRatio"));
  keepAspect_->setChecked(true);
  for (QWidget* w : {static_cast<QWidget*>(widthLabel_), static_cast<QWidget*>(width_),
                     static_cast<QWidget*>(heightLabel_), static_cast<QWidget*>(height_),
                     static_cast<QWidget*>(keepAspect_)})
    layout->addWidget(w);
  appendFileDialogRow(this, row_);
  resize(sizeHint());

  // The range is set before the slots are connected: raising the minimum to 1 changes the initial
  // value 0 and would otherwise already run the coupling.
  for (QSpinBox* box : {width_, height_}) box->setRange(1, 10000);
  connect(width_, QOverload<int>::of(&QSpinBox::valueChanged), this, &SavePlotFileDialog::widthChanged);
  connect(height_, QOverload<int>::of(&QSpinBox::valueChanged), this, &SavePlotFileDialog::heightChanged);
}

void SavePlotFileDialog::setImageSize(int width, int height) {
  {
    // Without the blockers, setting the width would recompute the height from the old ratio. The
    // ratio is then taken from the arguments, not from the boxes, which limit values to 1 to
    // 10000.
    const QSignalBlocker a(width_), b(height_);
    width_->setValue(width);
    height_->setValue(height);
  }
  if (height > 0) aspectRatio_ = double(width) / double(height);
}

QSize SavePlotFileDialog::imageSize() const { return QSize(width_->value(), height_->value()); }

void SavePlotFileDialog::setKeepAspectRatio(bool keep) { keepAspect_->setChecked(keep); }

bool SavePlotFileDialog::isKeepAspectRatio() const { return keepAspect_->isChecked(); }

void SavePlotFileDialog::setKeepAspectRatioEnabled(bool enabled) { keepAspect_->setEnabled(enabled); }

bool SavePlotFileDialog::isKeepAspectRatioEnabled() const { return keepAspect_->isEnabled(); }

void SavePlotFileDialog::widthChanged() {
  if (!keepAspect_->isChecked() || aspectRatio_ <= 0.0) return;
  const QSignalBlocker block(height_);
  // Cut, not rounded: at a ratio of 1600/900 a width of 1000 gives 562.5 and so a height of 562.
  // The blocked signal keeps heightChanged() from then turning the typed 1000 into 999.
  height_->setValue(int(double(width_->value()) / aspectRatio_));
}

void SavePlotFileDialog::heightChanged() {
  if (!keepAspect_->isChecked()) return;
  const QSignalBlocker block(width_);
  width_->setValue(int(double(height_->value()) * aspectRatio_));
}

namespace {

using velotra::tr;

// Encoded in memory first: the file is only replaced by a complete image.
bool saveImage(const QImage& image, const QString& path) {
  // An image is null when its memory could not be allocated.
  if (image.isNull()) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The buffer has no file name to take a format from, so the path's suffix names it, in lower
  // case so that "PNG" works too.
  QImageWriter writer(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
  // The file is not touched when encoding fails, for example for a suffix the writer does not
  // support.
  return writer.write(image) && velotra::replaceFile(path, bytes);
}

}  // namespace

bool exportPlotImage(QString& name, CGrapher* plot, QWidget* parent) {
  if (!plot) return false;
  const QStringList formats{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("bmp")};
  VelotraSettings s;
  QString format = s.value(QStringLiteral("imageexport/fileformat"), formats.first()).toString();
  // A stored format outside the list falls back to png, which also keeps the indexOf() below from
  // giving -1.
  if (!formats.contains(format)) format = formats.first();
  const bool useStructure = s.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
  const QString root = s.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString();

  SavePlotFileDialog dialog(parent);
  dialog.setWindowTitle(tr("Save plot as an image"));
  if (useStructure) dialog.setDirectory(root);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = imageFileFilters(formats);
  dialog.setNameFilters(filters);
  dialog.setViewMode(QFileDialog::Detail);
  // Filters and formats are matched by index, so imageFileFilters() has to give one filter for
  // each format, in the same order.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    const int i = filters.indexOf(filter);
    if (i >= 0) dialog.setDefaultSuffix(formats[i]);
  });
  dialog.selectNameFilter(filters[formats.indexOf(format)]);
  dialog.setDefaultSuffix(format);
  // Cut at the first dot: "run.1.spe" is proposed as "run_Plot.png".
  dialog.selectFile(QFileInfo(name).fileName().section(QLatin1Char('.'), 0, 0) + QStringLiteral("_Plot.") + format);

  QSize size = plot->getGraphSize(0);
  if (size.width() < 0 || size.height() < 0) size = QSize(1600, 900);
  dialog.setImageSize(size.width(), size.height());

  if (prompts().exec(&dialog) != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  // Set before anything is written, so the caller's name changes even if saving then fails.
  name = QFileInfo(files.first()).absoluteFilePath();

  const QSize wanted = dialog.imageSize();
  QImage image(wanted, QImage::Format_RGB32);
  if (!image.isNull()) {
    image.fill(Qt::white);
    // The painter lives only in this block, so it has finished with the image before saveImage()
    // reads it.
    QPainter painter(&image);
    plot->drawPicture(&painter, wanted.width(), wanted.height());
  }
  if (!saveImage(image, name)) {
    prompts().warning(parent, tr("Save plot as an image"),
                      tr("Plot image could not be saved...") + QLatin1Char('\n') + QDir::toNativeSeparators(name));
    return false;
  }
  // Stores the suffix of the selected filter, which can differ from a suffix typed into the name.
  s.setValue(QStringLiteral("imageexport/fileformat"), dialog.defaultSuffix());
  return true;
}
