// What the batch tests share: the built-in nuclear data library and a report
// template loaded once, the demo spectrum and the bundled procedure.
#pragma once

#include <QString>

class ReportTemplate;

namespace batchtest {

void* nuclearLibrary();
ReportTemplate* reportTemplate();
void* newDocument();
QString projectFile(const QString& relative);
QString demoSpectrum();
QString bundledProcedure();
QString bundledReportTemplate();

}  // namespace batchtest
