// The report page of a document view: template lines whose "_TAB" tags are
// replaced by sections, single sections shown by report code, the full
// report, and the page exported as HTML or PDF. The view owns one
// ReportAssembly and forwards its report members to it.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "ResultSections.h"

class QTextDocument;
class QTextEdit;
class ReportTemplate;

namespace reports {

// The section builders a tag names, over the view's context. The default
// builds the real sections; tests replace single builders with fixed
// fragments.
class ReportSections {
 public:
  explicit ReportSections(std::function<ReportContext()> context);
  virtual ~ReportSections() = default;

  ReportContext context() const { return context_(); }
  virtual QDateTime now() const;
  // The document's show-uncertainties and reference-correction flags of the
  // fit report; true and false when they cannot be read.
  virtual void fitReportSettings(bool* showUncertainties, bool* referenceCorrection) const;

  // The full report of "_TABALL".
  virtual QString reportAll() const;

  virtual QString reportAllCalibrations() const;
  virtual QString reportEnergyFwhmCalibration() const;
  virtual QString reportEnergyCalibration() const;
  virtual QString reportFwhmCalibration() const;
  virtual QString reportEfficiencyCalibration() const;
  virtual QString reportPeakResults(bool standalone) const;
  virtual QString reportManualPeaks() const;
  virtual QString reportPeakSearch() const;
  virtual QString reportPeakFit(bool showUncertainties, bool referenceCorrection) const;
  virtual QString reportRoisAuto() const;
  virtual QString reportRoisManual() const;
  virtual QString reportRoisAll() const;
  virtual QString reportRoiCentroids() const;
  virtual QString reportPeakSearchMarking() const;
  virtual QString reportBackgroundModel() const;
  virtual QString reportNuclideIdentification(int mode) const;
  virtual QString reportRadiationLines() const;
  virtual QString reportActivityShort(bool externalLibrary, bool compact) const;
  virtual QString reportQuantification(bool externalLibrary) const;
  virtual QString reportIso11929(bool standalone, bool second) const;
  virtual QString reportPurity(const QString& nuclide) const;

  virtual QString reportDetector() const;
  virtual QString reportSample() const;
  virtual QString reportSampleShort() const;
  virtual QString reportExperimentalSetup() const;
  virtual QString reportMeasurement() const;
  virtual QString reportCertificate() const;
  virtual QString reportIdentity() const;
  virtual QString reportUser() const;
  virtual QString reportSignatures() const;
  virtual QString reportDataAcquisition() const;
  virtual QString reportAcquisitionStatus() const;
  virtual QString reportMcaInfo(bool withTitle) const;
  virtual QString reportMcaSettingsBasic(bool withTitle) const;
  virtual QString reportMcaSettingsAdvanced(bool withTitle) const;
  virtual QString reportMcaSettingsAll() const;
  virtual QString reportMcaGpio(bool withTitle) const;
  virtual QString reportSpectrumPlot(bool withTitle, bool logCounts = false) const;
  virtual QString reportProcedure(bool deviceConnected) const;
  virtual QString reportLogo() const;

 private:
  std::function<ReportContext()> context_;
};

// The tag of a report code: empty for code 1 (the template report) and for
// codes without a section; code 21 adds the fit report's flags.
QString reportTagForCode(unsigned code, bool showUncertainties, bool referenceCorrection);

// The pane's table borders, and the fixed blue title rule of single
// sections; the exported page's row hover tint per colour scheme.
QString decorateTables(QString page);
QString decorateSectionTitles(QString page);
QString hoverTint(bool grayscale, int colourScheme);

// A page set into a pane that is not shown is only kept: Qt's rich-text
// layout of a full report takes a large part of a second, so it is done
// when the pane is shown (or its text is read), never on the way a
// document is opened or refreshed.
class ReportAssembly {
 public:
  // None owned; pane may be null (a run without a window).
  ReportAssembly(QTextEdit* pane, const ReportTemplate* settings, const ReportSections* sections);
  ~ReportAssembly();
  ReportAssembly(const ReportAssembly&) = delete;
  ReportAssembly& operator=(const ReportAssembly&) = delete;

  QString expandReportTags(const QString& line) const;
  QString reportSectionForTag(const QString& tag) const;

  // From the active template of the settings.
  void buildTemplateReport();
  // From a template of its own: the procedure, QA/QC and batch runs, which
  // leave the user's template and report type alone.
  void buildTemplateReport(const QStringList& templateLines);
  // Reads the run's template file and builds from it; false (the report as
  // it was) when the file cannot be read.
  bool buildTemplateReportFromFile(const QString& path);

  void showReport(unsigned code);
  QString reportHtml(bool interactive) const;
  // The page as a file gets it: reportHtml headed by the document's identity
  // (sample, spectrum file, measurement).
  QString exportedHtml(bool interactive) const;
  QString quantificationReportHtml();
  void clearReport();
  const QString& reportBody() const { return body_; }
  // The template report, built and laid out once the pane is shown (or
  // its text is read): the way a document is opened.
  void requestTemplateReport();
  // Builds a requested report and puts a kept page into the pane now
  // (before its text is read, printed or exported).
  void flushPane();
  // What a page for a file needs: a requested report built. A pane nobody
  // sees (a silent run's, a batch item's) is laid out only once it is shown;
  // the file's page is made from the report, not from the pane.
  void buildDueReport();
  bool hasPendingPage() const { return pending_ || templateDue_; }

 private:
  QString head() const;
  QString dateHeader() const;
  void setPage(const QString& page, bool toEnd);
  void clearPane();

  QTextEdit* pane_;
  const ReportTemplate* settings_;
  const ReportSections* sections_;
  QString body_;
  // The page kept for a pane not shown yet, and where its cursor goes.
  bool pending_ = false;
  bool templateDue_ = false;
  QString pendingPage_;
  bool pendingToEnd_ = false;
  QPointer<QObject> showWatch_;
};

}  // namespace reports
