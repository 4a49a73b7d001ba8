/*
 * Turns a report template or a single section code into an HTML page. Tags in the template's lines
 * are found by one expression, looked up in one table and replaced by sections that ReportSections
 * builds from a context fetched anew for each call; the pieces gather in body_, which the pane and
 * the exports share. A requested report is only marked as due and is built once the pane is shown
 * or the report is asked for. Template builds are bounded in tags, length and time; past that the
 * page says why there is no report.
 */
#include "ReportAssembly.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "PageSections.h"
#include "ReportHtml.h"
#include "ReportStyle.h"
#include "ReportTemplate.h"
#include "ReportTemplateFile.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace reports {

// ---- the section builders ----

ReportSections::ReportSections(std::function<ReportContext()> context) : context_(std::move(context)) {}

// The context's clock, where it has one, replaces the system time, so a caller can fix the moment
// that dateHeader and _TABDATE print.
QDateTime ReportSections::now() const {
  const ReportContext c = context();
  return c.clock ? c.clock() : QDateTime::currentDateTime();
}

// Reads two of the fit report's settings from the document. When that fails both are set again to
// uncertainties on and correction off, as the failed call may already have written to one of them.
void ReportSections::fitReportSettings(bool* showUncertainties, bool* referenceCorrection) const {
  const ReportContext c = context();
  bool unc = true, ref = false;
  if (!readable(c) || gxPFGetReportSettings(c.document, &unc, nullptr, nullptr, nullptr, &ref) != 0) {
    unc = true;
    ref = false;
  }
  *showUncertainties = unc;
  *referenceCorrection = ref;
}

// The order of the calls is the order on the page. The user section is left out of silent runs and
// where user support is off. The fit is asked for with uncertainties and without the correction,
// whatever the document's settings say.
QString ReportSections::reportAll() const {
  QString text = reportLogo();
  if (!context().silentRun && userSession().usersSupport()) text += reportUser();
  text += reportDetector();
  text += reportSample();
  text += reportExperimentalSetup();
  text += reportMeasurement();
  text += reportCertificate();
  text += reportAllCalibrations();
  text += reportBackgroundModel();
  text += reportPeakSearchMarking();
  text += reportNuclideIdentification(0);
  text += reportPeakFit(true, false);
  text += reportQuantification(false);
  text += reportSpectrumPlot(true);
  text += reportSignatures();
  return text;
}

// Each of these forwards to the free function of the same name with a fresh context. The reports::
// is needed: without it the name would find the member itself, which takes no context.
QString ReportSections::reportAllCalibrations() const { return reports::reportAllCalibrations(context()); }
QString ReportSections::reportEnergyFwhmCalibration() const { return reports::reportEnergyFwhmCalibration(context()); }
QString ReportSections::reportEnergyCalibration() const { return reports::reportEnergyCalibration(context()); }
QString ReportSections::reportFwhmCalibration() const { return reports::reportFwhmCalibration(context()); }
QString ReportSections::reportEfficiencyCalibration() const { return reports::reportEfficiencyCalibration(context()); }
QString ReportSections::reportPeakResults(bool standalone) const {
  return reports::reportPeakResults(context(), standalone);
}
QString ReportSections::reportManualPeaks() const { return reports::reportManualPeaks(context()); }
QString ReportSections::reportPeakSearch() const { return reports::reportPeakSearch(context()); }
QString ReportSections::reportPeakFit(bool showUncertainties, bool referenceCorrection) const {
  return reports::reportPeakFit(context(), showUncertainties, referenceCorrection);
}
QString ReportSections::reportRoisAuto() const { return reports::reportRoisAuto(context()); }
QString ReportSections::reportRoisManual() const { return reports::reportRoisManual(context()); }
QString ReportSections::reportRoisAll() const { return reports::reportRoisAll(context()); }
QString ReportSections::reportRoiCentroids() const { return reports::reportRoiCentroids(context()); }
QString ReportSections::reportPeakSearchMarking() const { return reports::reportPeakSearchMarking(context()); }
QString ReportSections::reportBackgroundModel() const { return reports::reportBackgroundModel(context()); }
QString ReportSections::reportNuclideIdentification(int mode) const {
  return reports::reportNuclideIdentification(context(), mode);
}
QString ReportSections::reportRadiationLines() const { return reports::reportRadiationLines(context()); }
QString ReportSections::reportActivityShort(bool externalLibrary, bool compact) const {
  return reports::reportActivityShort(context(), externalLibrary, compact);
}
QString ReportSections::reportQuantification(bool externalLibrary) const {
  return reports::reportQuantification(context(), externalLibrary);
}
QString ReportSections::reportIso11929(bool standalone, bool second) const {
  return reports::reportIso11929(context(), standalone, second);
}
QString ReportSections::reportPurity(const QString& nuclide) const { return reports::reportPurity(context(), nuclide); }
QString ReportSections::reportDetector() const { return reports::reportDetector(context()); }
QString ReportSections::reportSample() const { return reports::reportSample(context()); }
QString ReportSections::reportSampleShort() const { return reports::reportSampleShort(context()); }
QString ReportSections::reportExperimentalSetup() const { return reports::reportExperimentalSetup(context()); }
QString ReportSections::reportMeasurement() const { return reports::reportMeasurement(context()); }
QString ReportSections::reportCertificate() const { return reports::reportCertificate(context()); }
QString ReportSections::reportIdentity() const { return reports::reportIdentity(context()); }
QString ReportSections::reportIdentityLine() const { return reports::reportIdentityLine(context()); }
QString ReportSections::reportUser() const { return reports::reportUser(context()); }
QString ReportSections::reportSignatures() const { return reports::reportSignatures(context()); }
QString ReportSections::reportDataAcquisition() const { return reports::reportDataAcquisition(context()); }
QString ReportSections::reportAcquisitionStatus() const { return reports::reportAcquisitionStatus(context()); }
QString ReportSections::reportMcaInfo(bool withTitle) const { return reports::reportMcaInfo(context(), withTitle); }
QString ReportSections::reportMcaSettingsBasic(bool withTitle) const {
  return reports::reportMcaSettingsBasic(context(), withTitle);
}
QString ReportSections::reportMcaSettingsAdvanced(bool withTitle) const {
  return reports::reportMcaSettingsAdvanced(context(), withTitle);
}
QString ReportSections::reportMcaSettingsAll() const { return reports::reportMcaSettingsAll(context()); }
QString ReportSections::reportMcaGpio(bool withTitle) const { return reports::reportMcaGpio(context(), withTitle); }
QString ReportSections::reportSpectrumPlot(bool withTitle, bool logCounts) const {
  return reports::reportSpectrumPlot(context(), withTitle, logCounts);
}
QString ReportSections::reportProcedure(bool deviceConnected) const {
  return reports::reportProcedure(context(), deviceConnected);
}
QString ReportSections::reportLogo() const { return reports::reportLogo(context()); }

// ---- codes, tags and decorations ----

QString reportTagForCode(unsigned code, bool showUncertainties, bool referenceCorrection) {
  // Indexed by section code, so an entry's place is its meaning: a null keeps the numbers after it
  // in step, and code 21 is _TABFIT. Code 1 is null because showReport turns it into the template
  // report before it needs a tag.
  static const char* const tags[50] = {
      "_TABALL",          nullptr,           "_TABCALALL",      "_TABCALEN",        "_TABCALFWHM",
      "_TABCALENFWHM",    "_TABCALTAIL",     "_TABCALEFF",      "_TABPSRESULTS",    "_TABPSSETTINGS",
      "_TABROIALL",       "_TABROIAUTO",     "_TABROIMANUAL",   "_TABROICENTROIDS", "_TABPEAKSEARCHMARKING",
      "_TABBACKMODEL",    nullptr,           nullptr,           nullptr,            "_TABPEAKSRESULTS",
      "_TABPEAKMANUALRESULTS", "_TABFIT",    "_TABFIT:REFCORR", "_TABNIDALL",       "_TABNIDNOTID",
      "_TABNIDYESID",     "_TABNIDEXTENDED", "_TABRADLINES",    "_TABQUANTIFY",     "_TABQUANTIFYSIMPLIFIED",
      "_TABEXTLIBMDA",    "_TABISO11929",    "_TABSAMPLE",      "_TABMEASUREMENT",  "_TABDETECTOR",
      nullptr,            "_TABEXPSETUP",    "_TABCERTIFICATE", nullptr,            "_TABSPECPLOT",
      "_TABUSER",         "_TABPROCEDURE",   "_TABSIGNATURE",   "_TABLOGO",         "_TABMCASETALL",
      "_TABMCASETBASIC",  "_TABMCASETGPIO",  "_TABMCASETADV",   "_TABMCAINFO",      "_TABDATAACQ"};
  if (code >= 50 || !tags[code]) return QString();
  QString tag = QString::fromLatin1(tags[code]);
  // With uncertainties off and the correction on, the tag becomes _TABFIT:NOUNC:REFCORR, which the
  // _TABFIT row of tagTable reads back.
  if (code == 21) {
    if (!showUncertainties) tag += QStringLiteral(":NOUNC");
    if (referenceCorrection) tag += QStringLiteral(":REFCORR");
  }
  return tag;
}

QString decorateTables(QString page) {
  const QString border =
      QStringLiteral(" table border=\"1\" style=\"border-style:solid\" cellspacing=\"-1\" cellpadding=\"2\"");
  for (const QString& table : {QStringLiteral("table class=TableRes"), QStringLiteral("table class=TableParams")})
    page.replace(table, table + border);
  return page;
}

// Used for pages of single sections; the template look does not go through here. The replacement
// quotes the class, so a second pass would find nothing more to replace.
QString decorateSectionTitles(QString page) {
  page.replace(QStringLiteral("hr class=blockTitle"),
               QStringLiteral("hr class=\"blockTitle\" style=\"border-bottom: 2px solid #1063E7;\""));
  return page;
}

QString hoverTint(bool grayscale, int colourScheme) {
  if (grayscale) return QStringLiteral("#F2F2F2");
  switch (colourScheme) {
    case 0: return QStringLiteral("#E6F3FF");
    case 1: return QStringLiteral("#E7FEE8");
    case 2: return QStringLiteral("#F2F2F2");
    case 3: return QStringLiteral("#FEF3E7");
    default: return QStringLiteral("#E7F0FD");
  }
}

// ---- the assembly ----

namespace {

const QString kBodyOpen = QStringLiteral("<body>\n");
const QString kPageClose = QStringLiteral("</body>\n</html>\n");

// Compiled once. A tag is _TAB and word characters, then parts with or without a colon, which may
// hold a hyphen, then one blank at most: in "_TABPURITY:Cs-137:Co-60 left" the match is everything
// before "left". With Unicode properties on, letters beyond ASCII count as word characters too.
const QRegularExpression& tagExpression() {
  static const QRegularExpression re(QStringLiteral("_TAB\\w+\\*?(?::?\\w+(?:-\\w*)?)*\\s?"),
                                     QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

using Builder = QString (*)(const ReportSections& s, const ReportContext& c, const QString& rest);

// One tag name and the function that builds its section. rest is what followed the name in the
// text, such as :REFCORR; the lambdas capture nothing, so they fit the plain function pointer.
struct TagRow {
  const char* tag;
  Builder build;
  // The section writes its underscores as &#95; itself.
  bool escaped = false;
};

// In the order of testing: a tag that begins another comes after it.
const std::vector<TagRow>& tagTable() {
  // The first row whose tag begins the text wins. _TABCALENFWHM therefore stands before _TABCALEN
  // and _TABQUANTIFYSIMPLIFIED before _TABQUANTIFY; the other way round the shorter row would take
  // both. For the same reason _TABUSERS builds the user section.
  static const std::vector<TagRow> table = {
      {"_TABDATE",
       [](const ReportSections& s, const ReportContext&, const QString&) {
         return QStringLiteral("<h4>%1</h4>\n").arg(QLocale().toString(s.now(), QLocale::ShortFormat));
       }},
      {"_TABALL",
       [](const ReportSections& s, const ReportContext&, const QString&) { return s.reportAll(); }},
      {"_TABCALALL", [](const ReportSections& s, const ReportContext&,
                        const QString&) { return s.reportAllCalibrations(); }},
      {"_TABCALENFWHM", [](const ReportSections& s, const ReportContext&,
                           const QString&) { return s.reportEnergyFwhmCalibration(); }},
      {"_TABCALEN", [](const ReportSections& s, const ReportContext&,
                       const QString&) { return s.reportEnergyCalibration(); }},
      {"_TABCALFWHM", [](const ReportSections& s, const ReportContext&,
                         const QString&) { return s.reportFwhmCalibration(); }},
      {"_TABCALTAIL",
       [](const ReportSections&, const ReportContext&, const QString&) { return QString(); }},
      {"_TABCALEFF", [](const ReportSections& s, const ReportContext&,
                        const QString&) { return s.reportEfficiencyCalibration(); }},
      {"_TABPEAKSRESULTS", [](const ReportSections& s, const ReportContext&,
                              const QString&) { return s.reportPeakResults(true); }},
      {"_TABPEAKMANUALRESULTS", [](const ReportSections& s, const ReportContext&,
                                   const QString&) { return s.reportManualPeaks(); }},
      {"_TABPSRESULTS", [](const ReportSections& s, const ReportContext&,
                           const QString&) { return s.reportPeakSearch(); }},
      {"_TABPSSETTINGS",
       [](const ReportSections&, const ReportContext&, const QString&) { return QString(); }},
      {"_TABFIT",
       [](const ReportSections& s, const ReportContext&, const QString& rest) {
         return s.reportPeakFit(!rest.contains(QLatin1String(":NOUNC")), rest.contains(QLatin1String(":REFCORR")));
       }},
      {"_TABROIAUTO", [](const ReportSections& s, const ReportContext&,
                         const QString&) { return s.reportRoisAuto(); }},
      {"_TABROIMANUAL", [](const ReportSections& s, const ReportContext&,
                           const QString&) { return s.reportRoisManual(); }},
      {"_TABROIALL", [](const ReportSections& s, const ReportContext&,
                        const QString&) { return s.reportRoisAll(); }},
      {"_TABROICENTROIDS", [](const ReportSections& s, const ReportContext&,
                              const QString&) { return s.reportRoiCentroids(); }},
      {"_TABPEAKSEARCHMARKING", [](const ReportSections& s, const ReportContext&,
                                   const QString&) { return s.reportPeakSearchMarking(); }},
      {"_TABBACKMODEL", [](const ReportSections& s, const ReportContext&,
                           const QString&) { return s.reportBackgroundModel(); }},
      {"_TABNIDALL", [](const ReportSections& s, const ReportContext&,
                        const QString&) { return s.reportNuclideIdentification(0); }},
      {"_TABNIDNOTID", [](const ReportSections& s, const ReportContext&,
                          const QString&) { return s.reportNuclideIdentification(-1); }},
      {"_TABNIDYESID", [](const ReportSections& s, const ReportContext&,
                          const QString&) { return s.reportNuclideIdentification(1); }},
      {"_TABNIDEXTENDED", [](const ReportSections& s, const ReportContext&,
                             const QString&) { return s.reportNuclideIdentification(2); }},
      {"_TABRADLINES", [](const ReportSections& s, const ReportContext&,
                          const QString&) { return s.reportRadiationLines(); }},
      {"_TABIMPROMAT", [](const ReportSections& s, const ReportContext&,
                          const QString&) { return s.reportActivityShort(false, true); }},
      {"_TABQUANTIFYSIMPLIFIED",
       [](const ReportSections& s, const ReportContext&, const QString&) {
         return s.reportActivityShort(false, false);
       }},
      {"_TABQUANTIFY", [](const ReportSections& s, const ReportContext&,
                          const QString&) { return s.reportQuantification(false); }},
      {"_TABEXTLIBMDA", [](const ReportSections& s, const ReportContext&,
                           const QString&) { return s.reportQuantification(true); }},
      {"_TABISO11929", [](const ReportSections& s, const ReportContext&,
                          const QString&) { return s.reportIso11929(true, false); }},
      {"_TABDETECTOR", [](const ReportSections& s, const ReportContext&,
                          const QString&) { return s.reportDetector(); }},
      {"_TABSAMPLE", [](const ReportSections& s, const ReportContext&,
                        const QString&) { return s.reportSample(); }},
      {"_TABSHORTSAMPLE", [](const ReportSections& s, const ReportContext&,
                             const QString&) { return s.reportSampleShort(); }},
      {"_TABEXPSETUP", [](const ReportSections& s, const ReportContext&,
                          const QString&) { return s.reportExperimentalSetup(); }},
      {"_TABMEASUREMENT", [](const ReportSections& s, const ReportContext&,
                             const QString&) { return s.reportMeasurement(); }},
      {"_TABCERTIFICATE", [](const ReportSections& s, const ReportContext&,
                             const QString&) { return s.reportCertificate(); }},
      {"_TABDATAACQ", [](const ReportSections& s, const ReportContext&,
                         const QString&) { return s.reportDataAcquisition(); }},
      {"_TABACQLIVEINFO", [](const ReportSections& s, const ReportContext&,
                             const QString&) { return s.reportAcquisitionStatus(); }},
      {"_TABMCAINFO", [](const ReportSections& s, const ReportContext&,
                         const QString&) { return s.reportMcaInfo(true); }},
      {"_TABMCASETBASIC", [](const ReportSections& s, const ReportContext&,
                             const QString&) { return s.reportMcaSettingsBasic(true); }},
      {"_TABMCASETADV", [](const ReportSections& s, const ReportContext&,
                           const QString&) { return s.reportMcaSettingsAdvanced(true); }},
      {"_TABMCASETALL", [](const ReportSections& s, const ReportContext&,
                           const QString&) { return s.reportMcaSettingsAll(); }},
      {"_TABMCASETGPIO", [](const ReportSections& s, const ReportContext&,
                            const QString&) { return s.reportMcaGpio(true); }},
      {"_TABSPECPLOT",
       [](const ReportSections& s, const ReportContext&, const QString& rest) {
         // Trimmed because the match may have taken the blank after the tag; unlike the fit's
         // options, log in small letters is accepted too.
         return s.reportSpectrumPlot(
             true, rest.trimmed().compare(QLatin1String(":LOG"), Qt::CaseInsensitive) == 0);
       },
       true},
      {"_TABUSER", [](const ReportSections& s, const ReportContext&,
                      const QString&) { return s.reportUser(); }},
      {"_TABPROCEDURE", [](const ReportSections& s, const ReportContext& c,
                           const QString&) { return s.reportProcedure(c.deviceConnected); }},
      {"_TABSIGNATURE", [](const ReportSections& s, const ReportContext&,
                           const QString&) { return s.reportSignatures(); }},
      {"_TABLOGO", [](const ReportSections& s, const ReportContext&,
                      const QString&) { return s.reportLogo(); }},
      {"_TABPURITY",
       [](const ReportSections& s, const ReportContext&, const QString& rest) {
         // A blank that ends the tag is not part of the last nuclide's name.
         QString sections;
         // For _TABPURITY:Cs-137:Co-60 rest is :Cs-137:Co-60, which gives one purity section for
         // each of the two names, in that order; without a name the section is empty.
         for (const QString& part : rest.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
           const QString nuclide = part.trimmed();
           if (!nuclide.isEmpty()) sections += s.reportPurity(nuclide);
         }
         return sections;
       }},
  };
  return table;
}

// The sections that read what follows their tag; every other section is
// the same whatever follows.
bool readsRest(const char* tag) {
  // A row of tagTable that begins to use its rest has to be named here as well. Otherwise
  // sectionKey gives all its variants one key, and the first one built is shown for every other.
  return qstrcmp(tag, "_TABFIT") == 0 || qstrcmp(tag, "_TABSPECPLOT") == 0 ||
         qstrcmp(tag, "_TABPURITY") == 0;
}

// The key of a tag's section in one build: tags that differ only in what
// their section ignores ("_TABALL:a", "_TABALL:b") are built once. A blank
// that ends the tag changes no section.
QString sectionKey(const QString& matched) {
  // The same walk as in reportSectionForTag, so key and section come from the same row:
  // "_TABFIT:NOUNC " gets the key _TABFIT:NOUNC, apart from plain _TABFIT.
  for (const TagRow& row : tagTable()) {
    const QLatin1String name(row.tag);
    if (!matched.startsWith(name)) continue;
    return readsRest(row.tag) ? matched.trimmed() : QString(name);
  }
  return matched.trimmed();
}

// Counts as the README writes them, thousands grouped ("10,000").
QString grouped(qint64 n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }

}  // namespace

// Empty text means the template may be built. buildTemplateReport asks before the first section is
// made, so a template with too many tags costs no more than this count.
QString templateTagsRefusal(const QStringList& templateLines, const ReportBound& bound) {
  // Counted up to the first one too many.
  qint64 tags = 0;
  for (const QString& line : templateLines) {
    if (!line.contains(QLatin1String("_TAB"))) continue;
    // Stops at bound.tags + 1: with a bound of 10,000 the count ends at 10,001, which is all the
    // test below needs.
    for (QRegularExpressionMatchIterator it = tagExpression().globalMatch(line);
         it.hasNext() && tags <= bound.tags; it.next())
      ++tags;
    if (tags > bound.tags)
      return QCoreApplication::translate("reports",
                                         "the report template holds more than the %1 report "
                                         "tags a report may have")
          .arg(grouped(bound.tags));
  }
  return QString();
}

// One build against the bound: the report's length after each piece, the
// time before each section that is not built yet.
class ReportAssembly::Watch {
 public:
  // The clock starts with the object, so it is made right before the build. The bound is kept by
  // reference and has to outlive it.
  explicit Watch(const ReportBound& bound) : bound_(bound) { timer_.start(); }
  // Asked after a piece is appended, so the text may already be over the bound by that piece; the
  // caller has to drop it on false. A length equal to the bound still fits.
  bool fits(const ReportText& text) {
    if (text.size() <= bound_.characters) return true;
    why_ = QCoreApplication::translate("reports",
                                       "the report would be longer than %1 characters")
               .arg(grouped(bound_.characters));
    return false;
  }
  // Nothing is interrupted: a section under way runs to its end, and the next one not yet built is
  // refused. A bound of 90500 ms is told as 90.5 s.
  bool inTime() {
    if (timer_.elapsed() <= bound_.milliseconds) return true;
    why_ = QCoreApplication::translate("reports", "the report took longer than %1 s to make")
               .arg(QLocale::c().toString(double(bound_.milliseconds) / 1000.0, 'g', 6));
    return false;
  }
  const QString& why() const { return why_; }

 private:
  const ReportBound& bound_;
  QElapsedTimer timer_;
  QString why_;
};

namespace {
// Calls back when the watched widget is shown.
class ShowWatch : public QObject {
 public:
  ShowWatch(QObject* watched, std::function<void()> shown)
      : QObject(watched), shown_(std::move(shown)) {
    watched->installEventFilter(this);
  }
  // Only looks on: the event goes to the base class, which does not hold it back, so the widget is
  // shown as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) shown_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> shown_;
};
}  // namespace

ReportAssembly::ReportAssembly(QTextEdit* pane, const ReportTemplate* settings,
                               const ReportSections* sections)
    : pane_(nullptr), settings_(settings), sections_(sections) {
  if (pane) setPane(pane);
}

// Takes the first pane given; later calls and a null pane change nothing. A report built before
// there was a pane is still waiting in body_ and is shown now or at the pane's next Show event.
void ReportAssembly::setPane(QTextEdit* pane) {
  if (pane_ || !pane) return;
  pane_ = pane;
  // Laid out once the event that shows the pane is over: a view shown as
  // part of opening its document does not wait for its report.
  showWatch_ = new ShowWatch(
      pane_, [this]() { QTimer::singleShot(0, showWatch_.data(), [this]() { flushPane(); }); });
  // A pane already on screen sends no further Show event for what is waiting, so the flush is
  // queued by hand.
  if (pane_->isVisible() && (pending_ || templateDue_))
    QTimer::singleShot(0, showWatch_.data(), [this]() { flushPane(); });
}

// The watch is a child of the pane, which may live on. Deleting it here ends the callbacks into
// this object and drops the queued flushes, whose context it is.
ReportAssembly::~ReportAssembly() { delete showWatch_; }

// Marks the report as due and returns; a visible pane gets it in a later turn of the event loop, a
// hidden one when it is shown. Requests made in a row lead to one build, since the first build
// clears the mark.
void ReportAssembly::requestTemplateReport() {
  templateDue_ = true;
  if (pane_ && pane_->isVisible())
    QTimer::singleShot(0, showWatch_.data(), [this]() { flushPane(); });
}

void ReportAssembly::buildRequestedReport() {
  if (!templateDue_) return;
  // Not while the document is with the fitting thread: asked again after.
  const ReportContext c = sections_->context();
  if (c.busy && c.busy()) return;
  buildTemplateReport();
}

// Brings the pane up to date. On a visible pane buildTemplateReport reaches this method again
// through setPage; the inner call shows the page and clears pending_, and the outer one then finds
// nothing left to do.
void ReportAssembly::flushPane() {
  buildRequestedReport();
  if (templateDue_ || !pending_ || !pane_) return;
  pending_ = false;
  if (pendingLook_ == PaneLook::Template)
    pane_->setHtml(
        decorateTables(head() + kBodyOpen + QStringLiteral("<br>") + body_.joined() + kPageClose));
  else
    pane_->setHtml(
        decorateSectionTitles(decorateTables(head() + kBodyOpen + body_.joined() + kPageClose)));
  // Set after setHtml, which loads a new page and with it drops the former title.
  pane_->document()->setMetaInformation(QTextDocument::DocumentTitle, sections_->reportIdentityLine());
  pane_->moveCursor(pendingToEnd_ ? QTextCursor::End : QTextCursor::Start);
}

QString ReportAssembly::reportSectionForTag(const QString& tag, bool* escaped) const {
  if (escaped) *escaped = false;
  for (const TagRow& row : tagTable()) {
    const QString name = QString::fromLatin1(row.tag);
    if (!tag.startsWith(name)) continue;
    // What the builder reads beside the name: "_TABFIT:NOUNC " leaves ":NOUNC ", the closing blank
    // included.
    QString rest = tag;
    rest.remove(name);
    if (escaped) *escaped = row.escaped;
    return row.build(*sections_, sections_->context(), rest);
  }
  // Unknown: shown as text that no longer reads as a tag. A closing blank
  // is left to the line, which keeps it.
  QString text = tag;
  if (text.endsWith(QLatin1Char(' '))) text.chop(1);
  return text.replace(QLatin1Char('_'), QLatin1Char('?'));
}

// ---- the report's text ----

void ReportText::clear() {
  // size_ is kept equal to the sum of the pieces' lengths; the bound and the buffer sizes are
  // reckoned from it, so whatever changes pieces_ has to change both.
  pieces_.clear();
  size_ = 0;
}

// Copies no characters: a QString shares its data, so a section used by ten tags is held once and
// counted ten times in size_.
void ReportText::append(const QString& piece) {
  if (piece.isEmpty()) return;
  pieces_.push_back(piece);
  size_ += piece.size();
}

void ReportText::append(const ReportText& other) {
  pieces_ += other.pieces_;
  size_ += other.size_;
}

QString ReportText::joined() const {
  if (pieces_.size() == 1) return pieces_.front();
  QString out;
  out.reserve(int(size_));
  for (const QString& piece : pieces_) out += piece;
  return out;
}

namespace {

bool isHigh(ushort u) { return u >= 0xD800 && u < 0xDC00; }
bool isLow(ushort u) { return u >= 0xDC00 && u < 0xE000; }

// The UTF-8 of text written straight after the end of out, as toUtf8 makes
// it (a surrogate without its partner as "?"), with no copy of the text on
// the way: a page of many pieces would otherwise make as many temporaries.
// Past the first unit that is not ASCII, eight units at a time while they
// are ASCII.
#ifdef __SSE2__
bool asciiEight(const ushort* p) {
  // Reads eight units, so the caller makes sure that many are left. Masked with FF80 a unit below
  // 80 hex gives zero, and all sixteen bytes compare equal only when all eight units do.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))),
                                           _mm_setzero_si128())) == 0xFFFF;
}
#endif

// Has to count exactly what copyAsciiPrefix and encodeOther write, since appendUtf8To relies on it
// near the limit. The letter a and a plus-minus sign (B1 hex) count 1 + 2 = 3 bytes.
qint64 utf8Length(const ushort* p, int n) {
  qint64 bytes = 0;
  for (int i = 0; i < n; ++i) {
#ifdef __SSE2__
    if (i + 8 <= n && asciiEight(p + i)) {
      bytes += 8;
      i += 7;
      continue;
    }
#endif
    const ushort u = p[i];
    if (u < 0x80) {
      bytes += 1;
    } else if (u < 0x800) {
      bytes += 2;
    } else if (isHigh(u) && i + 1 < n && isLow(p[i + 1])) {
      bytes += 4;
      ++i;
    } else {
      bytes += isHigh(u) || isLow(u) ? 1 : 3;
    }
  }
  return bytes;
}

// The ASCII units at the start of p written to d, one byte each, sixteen at
// a time; how many there were.
int copyAsciiPrefix(const ushort* p, int n, unsigned char* d) {
  // d needs room for n bytes. Fewer than n returned means that the unit at that index is not
  // ASCII, which is where encodeOther takes over.
  int i = 0;
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi16(short(0xFF80));
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
    const __m128i any = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF) break;
    // Packing saturates values above 255, which cannot occur here: all sixteen units were just
    // found below 80 hex.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < n && p[i] < 0x80; ++i) d[i] = static_cast<unsigned char>(p[i]);
  return i;
}

// One unit that is not ASCII (with its partner, for a surrogate pair) at
// p[*i] written to d; where d goes on.
unsigned char* encodeOther(const ushort* p, int n, int* i, unsigned char* d) {
  // Called only with a unit of 80 hex or more at p[*i]. *i moves on by one, or by two for a pair,
  // so the caller's loop always advances. E9 hex gives the two bytes C3 A9.
  const uint u = p[*i];
  if (u < 0x800) {
    *d++ = static_cast<unsigned char>(0xC0 | (u >> 6));
    *d++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
  } else if (isHigh(ushort(u)) && *i + 1 < n && isLow(p[*i + 1])) {
    // The pair D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600 hex, written as F0 9F 98 80. *i is
    // moved onto the second half here and past it at the end.
    const uint c = 0x10000 + ((u - 0xD800) << 10) + (p[++*i] - 0xDC00);
    *d++ = static_cast<unsigned char>(0xF0 | (c >> 18));
    *d++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    *d++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else if (isHigh(ushort(u)) || isLow(ushort(u))) {
    *d++ = '?';
  } else {
    *d++ = static_cast<unsigned char>(0xE0 | (u >> 12));
    *d++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    *d++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
  }
  ++*i;
  return d;
}

// The most bytes a page may have: what an array holds, less its head.
constexpr qint64 kMostUtf8 = std::numeric_limits<int>::max() - 64;
// The units of a piece taken at a time: out grows by three bytes for each
// of them, the most one can need (but never past kMostUtf8, which the
// caller has made sure the text fits in), and is cut to what they took.
constexpr int kUtf8Chunk = 4096;

// One pass over the text: most of a report is ASCII (the picture's base64
// above all), copied sixteen units at a time between the other units.
void appendUtf8(QByteArray* out, const QString& text) {
  const ushort* p = text.utf16();
  const int n = text.size();
  int written = out->size();
  for (int start = 0; start < n;) {
    // Near the limit the chunks shrink: with 30 bytes of room only 10 units are taken at once,
    // whose worst case just fits. At least one is always taken, or the loop would stand still.
    const qint64 room = kMostUtf8 - written;
    int end = start +
              int(std::min<qint64>(std::min(n - start, kUtf8Chunk), std::max<qint64>(1, room / 3)));
    // A surrogate pair stays in one chunk.
    if (end < n && isHigh(p[end - 1]) && isLow(p[end])) ++end;
    // Sized for the worst case and cut later. The pointer is fetched after this because resize may
    // move the bytes.
    out->resize(int(std::min<qint64>(written + 3 * qint64(end - start), kMostUtf8)));
    auto* const begin = reinterpret_cast<unsigned char*>(out->data() + written);
    unsigned char* d = begin;
    for (int i = start; i < end;) {
      const int ascii = copyAsciiPrefix(p + i, end - i, d);
      i += ascii;
      d += ascii;
      // The ASCII run ended before the chunk did, so one other unit is due here; end, not n, is
      // the limit, which is why a pair may not be split between chunks.
      if (i < end) d = encodeOther(p, end, &i, d);
    }
    written += int(d - begin);
    start = end;
  }
  out->resize(written);
}

}  // namespace

bool ReportText::appendUtf8To(QByteArray* out) const {
  // At most three bytes for each unit; more than an array holds is refused
  // before anything is appended.
  constexpr qint64 kMost = kMostUtf8;
  if (out->size() + 3 * size_ > kMost) {
    // The worst case does not fit, but the text may: ASCII of 1,000 million units needs 1,000
    // million bytes, not the 3,000 million reckoned above. Only then are the bytes counted.
    qint64 bytes = out->size();
    for (const QString& piece : pieces_) bytes += utf8Length(piece.utf16(), piece.size());
    if (bytes > kMost) return false;
  }
  // Sized for text that is mostly ASCII, as reports are, and a chunk's
  // room; it grows if not.
  out->reserve(int(qMin<qint64>(out->size() + size_ + size_ / 8 + 3 * kUtf8Chunk, kMost)));
  for (const QString& piece : pieces_) appendUtf8(out, piece);
  return true;
}

// ---- tags ----

bool ReportAssembly::expandInto(const QString& line, SectionMemo* memo, ReportText* out,
                                Watch* watch) const {
  // The line is read once, left to right, and its pieces handed on beside
  // it: the cost follows the length of the template and of the report,
  // however many tags a line holds. Inserted sections hold no "_", so
  // nothing in them could read as a tag; they are never searched.
  int at = 0;
  QRegularExpressionMatchIterator it = tagExpression().globalMatch(line);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const QString matched = m.captured(0);
    // Sections are remembered by key for as long as the caller keeps memo: a tag repeated in the
    // template is built once and its text shared by the places that show it.
    const QString key = sectionKey(matched);
    auto known = memo->constFind(key);
    if (known == memo->constEnd()) {
      if (watch && !watch->inTime()) return false;
      bool escaped = false;
      QString section = reportSectionForTag(matched, &escaped);
      // Looked for first: the search of a replacement costs far more than
      // this one. The picture's section is not searched at all: its million
      // characters of base64 hold no "_", and it writes the rest's itself.
      if (!escaped && section.contains(QLatin1Char('_')))
        section.replace(QLatin1Char('_'), QLatin1String("&#95;"));
      known = memo->insert(key, section);
    }
    // A blank that ends the tag stays in the line.
    const int length = matched.length() - (matched.endsWith(QLatin1Char(' ')) ? 1 : 0);
    // In "Fit: _TABFIT:NOUNC done" the match starts at 5 and is 14 long with its blank; length is
    // 13, so "Fit: " goes out, then the section, and the line goes on at 18 with " done".
    out->append(line.mid(at, m.capturedStart(0) - at));
    out->append(*known);
    // On false out holds a half-built report, which the caller has to throw away.
    if (watch && !watch->fits(*out)) return false;
    at = m.capturedStart(0) + length;
  }
  out->append(at == 0 ? line : line.mid(at));
  return !watch || watch->fits(*out);
}

QString ReportAssembly::expandReportTags(const QString& line) const {
  SectionMemo memo;
  ReportText text;
  expandInto(line, &memo, &text);
  return text.joined();
}

// Relies on the header's opening head line being written exactly as searched for; replace does
// nothing, and says nothing, when it is not found.
QString ReportAssembly::head() const {
  QString head = reportCreateHeader(settings_->grayscale(), settings_->fontFamily(), settings_->fontSize());
  // Exported pages are UTF-8 files; say so where a browser looks first.
  head.replace(QStringLiteral("<head>\n"), QStringLiteral("<head>\n<meta charset=\"utf-8\">\n"));
  return head;
}

QString ReportAssembly::dateHeader() const {
  return QStringLiteral("<h4>%1</h4>\n").arg(QLocale().toString(sections_->now(), QLocale::ShortFormat));
}

// Only notes how the page is to be shown; body_ already holds it. A visible pane is filled at
// once, a hidden one through its watch.
void ReportAssembly::setPage(PaneLook look, bool toEnd) {
  // Kept also without a pane: one given later shows it.
  pending_ = true;
  pendingLook_ = look;
  pendingToEnd_ = toEnd;
  if (pane_ && pane_->isVisible()) flushPane();
}

void ReportAssembly::buildTemplateReport() {
  QStringList lines;
  if (const QTextDocument* t = settings_->activeTemplateDocument())
    for (QTextBlock b = t->begin(); b.isValid(); b = b.next()) lines << b.text();
  buildTemplateReport(lines);
}

// Replaces whatever body_ held, also in append mode. The mark is cleared first so that the flush
// at the end does not build a second time. why may be null and gets empty text on success.
bool ReportAssembly::buildTemplateReport(const QStringList& templateLines, QString* why) {
  templateDue_ = false;
  if (!settings_->appendMode()) clearPane();
  body_.clear();
  body_.append(QStringLiteral("<hr class=s1>\n") + dateHeader());
  QString refusal = templateTagsRefusal(templateLines, bound_);
  if (refusal.isEmpty()) {
    Watch watch(bound_);
    SectionMemo memo;
    for (const QString& line : templateLines)
      if (!expandInto(line, &memo, &body_, &watch)) {
        refusal = watch.why();
        break;
      }
  }
  if (!refusal.isEmpty()) {
    // What was built goes at once; the pane says why there is no report.
    body_.clear();
    // The refusal becomes the page itself, so pane and exports show it too; callers tell it from a
    // report by the result false or by why.
    body_.append(QStringLiteral("<hr class=s1>\n") + dateHeader() + QStringLiteral("<p><b>") +
                 QCoreApplication::translate("reports", "No report was made:").toHtmlEscaped() +
                 QStringLiteral("</b> ") + refusal.toHtmlEscaped() + QStringLiteral("</p>\n"));
  }
  if (why) *why = refusal;
  holds_ = Holds::Template;
  setPage(PaneLook::Template, false);
  return refusal.isEmpty();
}

// False has two meanings: the file could not be read, and the former report stands untouched, or
// the build was refused, and the page says why.
bool ReportAssembly::buildTemplateReportFromFile(const QString& path) {
  QStringList lines;
  if (!readTemplateFile(path, &lines)) return false;
  return buildTemplateReport(lines);
}

void ReportAssembly::showReport(unsigned code) {
  const bool append = settings_->appendMode();
  // A requested report comes first when sections are appended to it.
  if (templateDue_ && append) buildTemplateReport();
  // Built above or given up: without append mode the section asked for now takes the place of the
  // requested report.
  templateDue_ = false;
  if (!append) {
    clearPane();
    body_.clear();
    holds_ = Holds::Nothing;
  }
  if (code == 1) {
    buildTemplateReport();
    return;
  }
  bool showUncertainties = true, referenceCorrection = false;
  if (code == 21) sections_->fitReportSettings(&showUncertainties, &referenceCorrection);
  const QString tag = reportTagForCode(code, showUncertainties, referenceCorrection);
  ReportText shown;
  shown.append(QStringLiteral("<br><hr class=s1>\n") + dateHeader());
  if (!tag.isEmpty()) {
    SectionMemo memo;
    expandInto(tag, &memo, &shown);
  }
  // Sections appended one after another past the bound start the page
  // again: a page of many clicks stays one that can be written.
  if (body_.size() + shown.size() > bound_.characters) {
    // With a bound of 1,000,000 characters, 990,000 held and 20,000 new ones, the page keeps just
    // the new 20,000.
    clearPane();
    body_.clear();
    holds_ = Holds::Nothing;
  }
  body_.append(shown);
  // Appended to a report, the sections are part of it.
  if (holds_ == Holds::Nothing) holds_ = Holds::Sections;
  setPage(PaneLook::Sections, append);
}

// Raises Sections to ChosenSections, which holdsPaperReport accepts in either mode; a page that
// began as a template report stays Template.
void ReportAssembly::showChosenReport(unsigned code) {
  showReport(code);
  if (holds_ == Holds::Sections) holds_ = Holds::ChosenSections;
}

// Sections shown without being chosen count only in append mode, where they gather into a page; a
// report that is due counts before it is built.
bool ReportAssembly::holdsPaperReport() const {
  return templateDue_ || holds_ == Holds::Template || holds_ == Holds::ChosenSections ||
         (holds_ == Holds::Sections && settings_->appendMode());
}

// The page around body_: before ends with the opened body, after closes it. interactive adds rules
// that tint the table row under the mouse.
ExportFrame ReportAssembly::exportFrame(bool interactive) const {
  ExportFrame f{head() + kBodyOpen, kPageClose};
  if (interactive) {
    const int scheme =
        VelotraSettings().value(QStringLiteral("preferences/program/iconscolorschema"), 0).toInt();
    const QString tint = hoverTint(settings_->grayscale(), scheme);
    const QString rules = QStringLiteral(
                              "tr:hover td {background-color: %1;}\n"
                              "table#TableRes tr:hover td {background-color: %1;}\n"
                              "table#TableParams tr:hover td {background-color: %1;}\n")
                              .arg(tint);
    f.before.replace(QStringLiteral("</style>\n"), rules + QStringLiteral("</style>\n"));
  }
  return f;
}

QString ReportAssembly::reportHtml(bool interactive) const {
  const ExportFrame f = exportFrame(interactive);
  return f.before + body_.joined() + f.after;
}

namespace {
// A single section shown after an analysis step says nothing of what was
// measured; the file the page becomes must, and its title heads every
// printed page.
QString withIdentity(QString before, const ReportSections& sections) {
  // The identity line is plain text and is escaped here. Underscores are written as character
  // codes, as in the sections, so that nothing a document supplies reads as a tag.
  const QString title = esc(sections.reportIdentityLine()).replace(QLatin1Char('_'), QStringLiteral("&#95;"));
  before.replace(QStringLiteral("</head>\n"), QStringLiteral("<title>%1</title>\n</head>\n").arg(title));
  // before ends with the opened body, so the identity table becomes the first thing on the page.
  return before + sections.reportIdentity().replace(QLatin1Char('_'), QStringLiteral("&#95;"));
}
}  // namespace

QString ReportAssembly::exportedHtml(bool interactive) const {
  const ExportFrame f = exportFrame(interactive);
  return withIdentity(f.before, *sections_) + body_.joined() + f.after;
}

// The bytes of the page exportedHtml would give, but encoded piece by piece, without first joining
// the report into one string. Empty when the page is too long for a QByteArray.
QByteArray ReportAssembly::exportedUtf8(bool interactive,
                                        const std::function<QString(const QString&)>& edit) const {
  const ExportFrame f = exportFrame(interactive);
  const QString before = withIdentity(f.before, *sections_);
  // edit, which may be empty, sees only the part before the report: head, title and identity
  // table, never the sections.
  QByteArray out = (edit ? edit(before) : before).toUtf8();
  if (!body_.appendUtf8To(&out)) return QByteArray();
  out += f.after.toUtf8();
  return out;
}

// Code 28 is _TABQUANTIFY. flushPane is called because a hidden pane would not have taken the new
// page yet; the HTML is the pane's own rendering of it, or the page made from body_ where there is
// no pane.
QString ReportAssembly::quantificationReportHtml() {
  showReport(28);
  flushPane();
  return pane_ ? pane_->toHtml() : reportHtml(false);
}

// Also withdraws a report that is due, or the next Show event would bring one back.
void ReportAssembly::clearReport() {
  templateDue_ = false;
  clearPane();
  body_.clear();
  holds_ = Holds::Nothing;
}

// pending_ goes too, or the next flush would fill the pane again.
void ReportAssembly::clearPane() {
  pending_ = false;
  if (pane_) pane_->clear();
}

}  // namespace reports
