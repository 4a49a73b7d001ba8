/*
 * Builds the fixtures the batch tests run on: two process-wide objects made on first use, and
 * paths resolved against the source tree, so the tests do not depend on the working directory.
 */
#include "support_batch.h"

#include <QtGlobal>

#include "FileKinds.h"
#include "ReportTemplate.h"
#include "cNukeLib.h"

namespace batchtest {

void* nuclearLibrary() {
  static cNukeLib* library = [] {
    // The lambda runs once, on the first call; the library is not deleted here, so its handler
    // outlasts each caller.
    auto* l = new cNukeLib;
    if (!l->openNukeLib(projectFile(QStringLiteral("velotra/resources/nukeLib.xml"))))
      qFatal("the built-in nuclear data library did not load");
    return l;
  }();
  return library->getNukeLibHandler();
}

ReportTemplate* reportTemplate() {
  static ReportTemplate* t = new ReportTemplate;
  return t;
}

void* newDocument() { return createEmptyDocument(); }

QString projectFile(const QString& relative) { return QStringLiteral(VELOTRA_PROJECT_ROOT "/") + relative; }
QString demoSpectrum() { return projectFile(QStringLiteral("velotra/resources/demo/demo.spe")); }
QString bundledProcedure() { return projectFile(QStringLiteral("velotra/resources/demo/demo.gpro")); }

QString bundledReportTemplate() { return projectFile(QStringLiteral("velotra/resources/demo/demo.grep")); }

}  // namespace batchtest
