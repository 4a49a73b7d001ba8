// The report's own sections, beside the result sections: the sample,
// setup, measurement, user, signature, detector and certificate records,
// the device that acquired the spectrum (from the document's copy of its
// settings only), the logo and the spectrum-plot image, and the procedure.
// Same shape as the result sections: a context in, one HTML fragment out.
#pragma once

#include <QString>

#include "MeasuredFigures.h"
#include "ResultSections.h"

struct stDevice;

namespace reports {

QString reportSample(const ReportContext& c);
QString reportSampleShort(const ReportContext& c);
QString reportExperimentalSetup(const ReportContext& c);
QString reportMeasurement(const ReportContext& c);
QString reportUser(const ReportContext& c);
QString reportSignatures(const ReportContext& c);
QString reportDetector(const ReportContext& c);
QString reportCertificate(const ReportContext& c);
// Which sample, spectrum file and measurement a page reports on; heads
// every exported page, whatever sections it holds.
QString reportIdentity(const ReportContext& c);
// The same in one line of plain text: the running head of printed pages.
QString reportIdentityLine(const ReportContext& c);

QString reportDataAcquisition(const ReportContext& c);
QString reportAcquisitionStatus(const ReportContext& c);
QString reportMcaInfo(const ReportContext& c, bool withTitle);
QString reportMcaSettingsBasic(const ReportContext& c, bool withTitle);
QString reportMcaSettingsAdvanced(const ReportContext& c, bool withTitle);
QString reportMcaGpio(const ReportContext& c, bool withTitle);
QString reportMcaSettingsAll(const ReportContext& c);

QString reportLogo(const ReportContext& c);
// With logCounts the counts axis is logarithmic ("_TABSPECPLOT:LOG"), so
// that one strong line does not flatten the rest. Its underscores are
// written as &#95; already, so a page need not search its picture's data.
QString reportSpectrumPlot(const ReportContext& c, bool withTitle, bool logCounts = false);

QString reportProcedure(const ReportContext& c, bool deviceConnected);

// "1,500.00 &plusmn; 20.00 g": both numbers in E2 when the uncertainty is
// below 1, else in F2.
QString valueWithUncertainty(double value, double uncertainty, const QString& unit);

// The page width in points of a page size (Qt's numbering; an unknown size
// counts as A4) in portrait, or its height in landscape.
double pageWidthPoints(int pageSize, int orientation);

// The logo's bytes as PNG: the file when the image reader takes it and it is
// at most kLogoMaxBytes long and kLogoMaxPixels wide and high, else the
// built-in question mark (the reason goes to the log).
constexpr qint64 kLogoMaxBytes = 8 * 1024 * 1024;
constexpr int kLogoMaxPixels = 4096;
QByteArray logoPng(const QString& path);
// The Base64 text of the bytes, as QByteArray::toBase64 writes it, appended
// to out: a picture's text is written once, where the page holds it.
void appendBase64(QString* out, const QByteArray& bytes);

}  // namespace reports
