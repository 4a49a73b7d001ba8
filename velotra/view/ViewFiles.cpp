// The document's file: reading by suffix, writing by suffix, the name and
// title, the saved mark, the plot image and the peaks redraw.
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include <vector>
#include "ChannelRules.h"
#include "PlotImageExport.h"
#include "ProgramTables.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "gx.h"

namespace {
// The document's own reason for a failed read or write, or the fallback.
QString documentMessage(void* doc, const QString& fallback) {
  QString m;
  if (doc && gxGetLastMessage(doc, &m) == 0 && !m.isEmpty()) return m;
  return fallback;
}
}  // namespace

bool TovrinSplitWidget::openFile(const QString& path) {
  openNotes_.clear();
  openNotesChangeResults_ = false;
  if (!ensureDocument()) return false;
  if (refuseWhileFitting()) return false;
  if (!bBatchMode) plot->setDocument(gxHandle);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString suffix = QFileInfo(path).suffix().toLower();
  int status = -301;
  try {
    if (suffix == QLatin1String("spe"))
      status = gxSPCImportSPE(gxHandle, path);
    else if (suffix == QLatin1String("gxml"))
      status = gxReadGXML(gxHandle, path, 0xFFFFFFFFu);
    // Other programs write their column tables as .csv as often as .txt:
    // one reader takes both.
    else if (suffix == QLatin1String("txt") || suffix == QLatin1String("csv"))
      status = gxSPCImportTXT(gxHandle, path);
    else if (suffix == QLatin1String("chn"))
      status = gxSPCImportCHN(gxHandle, path.toLocal8Bit().constData());
    else if (suffix == QLatin1String("cnf"))
      status = gxSPCImportCNF(gxHandle, path);
    else if (suffix == QLatin1String("n42") || suffix == QLatin1String("xml"))
      status = gxSPCImportN42(gxHandle, path);
    else if (suffix == QLatin1String("zxml"))
      status = gxSPCImportZXML(gxHandle, path);
  } catch (const std::exception&) {
    status = -301;
  }
  QApplication::restoreOverrideCursor();
  const QFileInfo info(path);
  if (status != 0 || !info.exists() || info.isDir()) {
    setLastMessage(status == 0 ? tr("File does not exist!") : documentMessage(gxHandle, tr("Failed to open file")));
    return false;
  }
  setLastMessage(QString());
  gxDOCGetImportNotes(gxHandle, &openNotes_, &openNotesChangeResults_);
  setFileName(path);
  // A batch's and a silent run's report picture shows a multichannel-scaling
  // spectrum as the window does, per dwell; a document without a device is
  // a spectrum of counts, whatever the view showed before.
  stDevice device;
  plot->setMcsMode(gxDEVGetDevice(gxHandle, &device) == 0 && device.mcaMode != 0);
  notifyChanged(velotra::DocumentChange::Everything);
  if (bBatchMode || bSilenceMode) return true;
  showImportNotice();
  // A document file keeps a calibration's coefficients, not whether anyone
  // made it: an acquisition saved before it was calibrated still shows its
  // channels, not keV of its own.
  // Deviation pairs are a calibration of their own, whatever the polynomial.
  double c0 = 0, c1 = 0, c2 = 0, u = 0;
  int points = 0;
  std::vector<double> pairEnergies, pairOffsets;
  const bool pairs = gxCALEnGetDeviationPairs(gxHandle, &pairEnergies, &pairOffsets) == 0 && !pairEnergies.empty();
  if (!pairs && gxCALEnGetCoeff(gxHandle, &c0, &u, &c1, &u, &c2, &u) == 0 &&
      gxCALPointsGetNoOfPoints(gxHandle, &points) == 0 && points == 0 && channelsAsKeV(c0, c1, c2))
    gxCALEnSetDone(gxHandle, false, QStringLiteral("__"));
  refreshAfterLoad();
  return true;
}

// The notes of the import above the plot, in a frame of the colour of a
// warning where they change the results; the user closes it.
void TovrinSplitWidget::showImportNotice() {
  if (openNotes_.isEmpty()) {
    if (importNotice) importNotice->hide();
    return;
  }
  if (!importNotice) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("importNotice"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 4, 4, 4);
    auto* icon = new QLabel(frame);
    icon->setObjectName(QStringLiteral("importNoticeIcon"));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(frame);
    text->setObjectName(QStringLiteral("importNoticeText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* close = new QToolButton(frame);
    close->setObjectName(QStringLiteral("importNoticeClose"));
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(tr("Hide this notice"));
    connect(close, &QToolButton::clicked, frame, &QWidget::hide);
    row->addWidget(icon);
    row->addWidget(text, 1);
    row->addWidget(close, 0, Qt::AlignTop);
    mainLayout->insertWidget(0, frame);
    importNotice = frame;
  }
  const bool warn = openNotesChangeResults_;
  importNotice->setStyleSheet(
      warn ? QStringLiteral("#importNotice { background: #fff4ce; border: 1px solid #d9b84a; }")
           : QStringLiteral("#importNotice { background: #e9f1fb; border: 1px solid #9bb6dc; }"));
  const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
  importNotice->findChild<QLabel*>(QStringLiteral("importNoticeIcon"))
      ->setPixmap(
          style()
              ->standardIcon(warn ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation)
              .pixmap(side, side));
  QString html =
      QStringLiteral("<b>") +
      (warn ? tr("The import of %1 changed what the analysis uses:")
            : tr("The import of %1 noted:"))
          .arg(getShortFileName().toHtmlEscaped()) +
      QStringLiteral("</b><ul style=\"margin-top: 2px; margin-bottom: 0px; -qt-list-indent: 1;\">");
  for (const QString& note : openNotes_)
    html += QStringLiteral("<li>") + note.toHtmlEscaped() + QStringLiteral("</li>");
  importNotice->findChild<QLabel*>(QStringLiteral("importNoticeText"))
      ->setText(html + QStringLiteral("</ul>"));
  importNotice->show();
}

bool TovrinSplitWidget::saveFile(const QString& path) {
  if (!gxHandle) return false;
  if (refuseWhileFitting()) return false;
  // Suffixes are matched without regard to case; a suffix without a writer
  // is a failure, never a silent success.
  const QString suffix = QFileInfo(path).suffix().toLower();
  int status = 0;
  try {
    if (suffix == QLatin1String("gxml"))
      status = gxWriteGXML(gxHandle, path, 0xFFFFFFFFu);
    else if (suffix == QLatin1String("spe"))
      status = gxExportSPE(gxHandle, path);
    else if (suffix == QLatin1String("txt"))
      status = gxExportTXT(gxHandle, path);
    else if (suffix == QLatin1String("zxml"))
      status = gxExportZXML(gxHandle, path);
    else {
      setLastMessage(tr("No writer for files of this kind:") + QLatin1Char(' ') + path);
      return false;
    }
  } catch (const std::exception&) {
    status = -302;
  }
  if (status != 0) {
    setLastMessage(documentMessage(gxHandle, tr("The file could not be written:") + QLatin1Char(' ') + path));
    return false;
  }
  setLastMessage(QString());
  // Also while a device is connected: what it adds from now on marks the
  // document changed again (readSpectrum).
  if (suffix == QLatin1String("gxml")) setDocSaved(true);
  return true;
}

void TovrinSplitWidget::setFileName(const QString& path) {
  const bool renamed = path != strFileName;
  strFileName = path;
  setWindowTitle(getShortFileName());
  state->setTitle(getShortFileName());
  gxDOCSetFileName(gxHandle, path);
  if (renamed) notifyChanged(velotra::DocumentChange::Saved);
}

QString TovrinSplitWidget::getShortFileName() const {
  return strFileName.mid(strFileName.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
}

void TovrinSplitWidget::setDocSaved(bool saved) {
  const bool turned = saved != bDocIsSaved;
  bDocIsSaved = saved;
  if (turned && state) notifyChanged(velotra::DocumentChange::Saved);
  setWindowTitle(getShortFileName() + (saved ? QString() : QStringLiteral(" *")));
  emit setDocSavedAtMW(saved);
}

void TovrinSplitWidget::exportSpectrumPlot() {
  QString name = getShortFileName();
  if (exportPlotImage(name, plot->grapher(), this))
    emit sendLogBookInsertToMW(actionCode(UserAction::SpectrumFile),
                               tr("Spectrum plot successfully exported") + QStringLiteral(" [%1]").arg(name));
}

QTextDocument* TovrinSplitWidget::reportDocument(bool rebuild) {
  ensureReportPane();
  if (rebuild) buildTemplateReport();
  reportAssembly->flushPane();
  return reportView->document();
}

void TovrinSplitWidget::showAllPeaks() {
  if (isFitRunning()) return;
  plot->updatePlot(gxHandle);
}

void TovrinSplitWidget::SetShowPeaks(bool) { showAllPeaks(); }
