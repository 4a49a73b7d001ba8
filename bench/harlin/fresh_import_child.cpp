// The import child of the fresh-import benchmark: the program's own code and
// libraries with another entry point. velotraMain is kept (never called) so
// that the link takes what bin/velotra takes and the loader maps the same
// libraries, libHarlin.so among them, in the same order.
//
// Before its step the child starts as far as the program has started when
// it makes its first document: the application object, the store's watch,
// and the user's store read once through the program's own settings. What
// Qt does once per process (the system locale, the settings machinery) is
// then no part of the document's figure, as it is none of the program's.
#include <QCoreApplication>
#include <string>

#include "FreshImportStep.h"
#include "Startup.h"
#include "VelotraSettings.h"

int main(int argc, char** argv) {
  static int (*volatile program)(int, char**) = &velotraMain;
  (void)program;
  if (argc != 4) return 2;
  const std::string step = argv[1], kind = argv[2], path = argv[3];
  // "bare": the first document of a process that has done nothing else.
  if (step == "bare") return freshimport::runStep("document", kind, path);
  QCoreApplication app(argc, argv);
  velotra::watchUserSettings();
  VelotraSettings().value(QStringLiteral("default_saving_dirs/root"));
  return freshimport::runStep(step, kind, path);
}
