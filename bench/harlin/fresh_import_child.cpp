// The import child of the fresh-import benchmark: the program's own code and
// libraries with another entry point. velotraMain is kept (never called) so
// that the link takes what bin/velotra takes and the loader maps the same
// libraries, libHarlin.so among them, in the same order.
#include <string>

#include "FreshImportStep.h"
#include "Startup.h"

int main(int argc, char** argv) {
  static int (*volatile program)(int, char**) = &velotraMain;
  (void)program;
  if (argc != 4) return 2;
  return freshimport::runStep(argv[1], argv[2], argv[3]);
}
