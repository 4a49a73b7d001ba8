// The report page of a document view: template lines whose "_TAB" tags are
// replaced by sections, single sections shown by report code, the full
// report, and the page exported as HTML or PDF. The view owns one
// ReportAssembly and forwards its report members to it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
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
  virtual QString reportIdentityLine() const;
  virtual QString reportUser() const;
  virtual QString reportSignatures() const;
  virtual QString reportDataAcquisition() const;
  virtual QString reportAcquisitionStatus() const;
  virtual QString reportMcaInfo(bool withTitle) const;
  virtual QString reportMcaSettingsBasic(bool withTitle) const;
  virtual QString reportMcaSettingsAdvanced(bool withTitle) const;
  virtual QString reportMcaSettingsAll() const;
  virtual QString reportMcaGpio(bool withTitle) const;
  // Holds no "_": its underscores are written as &#95; already.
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

// A report's text as the pieces it is made of. A section that a template
// names many times is one piece shared by every place it stands, so the
// report takes the memory of its template and its distinct sections; only
// a page that is written out (or laid out in a pane) is the whole text.
class ReportText {
 public:
  void clear();
  void append(const QString& piece);
  void append(const ReportText& other);
  bool isEmpty() const { return size_ == 0; }
  qint64 size() const { return size_; }
  QString joined() const;
  // The text in UTF-8, appended piece by piece: no second whole copy of it
  // as UTF-16 on the way. False (out as it was) when out could not hold it.
  bool appendUtf8To(QByteArray* out) const;

 private:
  QVector<QString> pieces_;
  qint64 size_ = 0;
};

// What a template report may grow to. A template beyond it makes no
// report, only the reason: the tags are counted before anything is built,
// the text's length and the time are watched while it is built, so that a
// template of many long sections ends soon and small, never in a page of
// gigabytes.
struct ReportBound {
  int tags = 10000;                    // report tags in the template
  qint64 characters = qint64(64) << 20;  // the report's text (UTF-16 units)
  qint64 milliseconds = 60000;         // building it
};

// Why a template passes the bound's count of tags; empty when it does not.
QString templateTagsRefusal(const QStringList& templateLines, const ReportBound& bound = {});

// What an exported page holds around the report's text.
struct ExportFrame {
  QString before;  // head, style, "<body>" and the document's identity
  QString after;   // the closing tags
};

// A page set into a pane that is not shown is only kept: Qt's rich-text
// layout of a full report takes a large part of a second, so it is done
// when the pane is shown (or its text is read), never on the way a
// document is opened or refreshed.
class ReportAssembly {
 public:
  // None owned; pane may be null (a run without a window).
  ReportAssembly(QTextEdit* pane, const ReportTemplate* settings, const ReportSections* sections);
  // The pane of an assembly made without one: the page built before it
  // came goes into it when it is shown or flushed.
  void setPane(QTextEdit* pane);
  ~ReportAssembly();
  ReportAssembly(const ReportAssembly&) = delete;
  ReportAssembly& operator=(const ReportAssembly&) = delete;

  QString expandReportTags(const QString& line) const;
  // With escaped, whether the section's underscores are written as &#95;
  // already.
  QString reportSectionForTag(const QString& tag, bool* escaped = nullptr) const;

  // From the active template of the settings.
  void buildTemplateReport();
  // From a template of its own: the procedure, QA/QC and batch runs, which
  // leave the user's template and report type alone. A template beyond the
  // bound gives false and the reason, and the report is only that reason.
  bool buildTemplateReport(const QStringList& templateLines, QString* why = nullptr);
  // Reads the run's template file and builds from it; false (the report as
  // it was) when the file cannot be read, false when it passes the bound.
  bool buildTemplateReportFromFile(const QString& path);
  void setBound(const ReportBound& bound) { bound_ = bound; }

  void showReport(unsigned code);
  // A section the user asked for by name (the report menu): shown as
  // showReport shows it, and what paper then takes for the report.
  void showChosenReport(unsigned code);
  // Whether the report is the one to print or file: the analysis report
  // (the template's, with what was appended to it) or sections the user
  // chose. Sections that a command or a dialog showed on its own (the
  // calibration of a dialog closed with Cancel) are not: paper then takes
  // the template report.
  bool holdsPaperReport() const;
  QString reportHtml(bool interactive) const;
  // The page as a file gets it: reportHtml headed by the document's identity
  // (sample, spectrum file, measurement).
  QString exportedHtml(bool interactive) const;
  // The same page as a file holds it, in UTF-8; edit changes the text before
  // the report's (a run's stamp in the head). Empty when no array can hold
  // it, which the bound keeps from happening.
  QByteArray exportedUtf8(bool interactive,
                          const std::function<QString(const QString&)>& edit = nullptr) const;
  QString quantificationReportHtml();
  void clearReport();
  QString reportBody() const { return body_.joined(); }
  // The template report, built and laid out once the pane is shown (or
  // its text is read): the way a document is opened.
  void requestTemplateReport();
  // Builds a requested report (not laid out): what an export writes is the
  // body, which needs no pane.
  void buildRequestedReport();
  // Builds a requested report and puts a kept page into the pane now
  // (before the pane's text is read or printed).
  void flushPane();
  bool hasPendingPage() const { return pending_ || templateDue_; }

 private:
  // The sections of one build, by tag: the document does not change while
  // a report is built, so a tag named again gives the same section.
  using SectionMemo = QHash<QString, QString>;
  // Watches one build against the bound; null when nothing is watched.
  class Watch;
  // False when the watch stops the build (its reason says why).
  bool expandInto(const QString& line, SectionMemo* memo, ReportText* out,
                  Watch* watch = nullptr) const;
  QString head() const;
  QString dateHeader() const;
  ExportFrame exportFrame(bool interactive) const;
  // The pane's page is made from the body when the pane is laid out: a
  // template report (its rule after a line break, tables with borders) or
  // single sections (blue title rules too).
  enum class PaneLook { Template, Sections };
  void setPage(PaneLook look, bool toEnd);
  void clearPane();

  QTextEdit* pane_;
  const ReportTemplate* settings_;
  const ReportSections* sections_;
  ReportBound bound_;
  ReportText body_;
  // The page kept for a pane not shown yet, and where its cursor goes.
  bool pending_ = false;
  bool templateDue_ = false;
  // What the body holds.
  enum class Holds { Nothing, Template, Sections, ChosenSections };
  Holds holds_ = Holds::Nothing;
  PaneLook pendingLook_ = PaneLook::Template;
  bool pendingToEnd_ = false;
  QPointer<QObject> showWatch_;
};

}  // namespace reports
