#include "CGammaDoc.h"

// The GXML reader is not part of this build yet: every read reports that
// the file could not be read.
int CGammaDoc::hdReadGXML(const QString&, unsigned, bool, bool) { return -301; }
