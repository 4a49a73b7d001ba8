#include "CGammaDoc.h"

// The GXML reader arrives with the document files; until then every read
// reports that the file could not be opened.
int CGammaDoc::hdReadGXML(const QString&, uint32_t, bool, bool) { return -301; }
