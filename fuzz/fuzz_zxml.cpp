// libFuzzer target: the ZXML import over arbitrary bytes; what it accepted
// obeys the readers' rules, is exported and must import again.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>

#include "CGammaDoc.h"
#include "fuzz_document_rules.h"
#include "fuzz_support.h"

namespace {
std::string g_in;
QString g_out;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep the document's settings store away from the user's.
  const std::string base = fuzzScratchFolder("zxml");
  g_in = base + "/in.zxml";
  g_out = QString::fromStdString(base + "/out.zxml");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(g_in, data, size)) return 0;
  const QString in = QString::fromStdString(g_in);
  // One document for the whole run, as the program reuses one per view.
  static CGammaDoc doc;
  const int code = doc.hdImportZXML(in);
  checkDocumentRules(code, doc);
  if (code == 0) {
    QFile::remove(g_out);
    if (doc.hdExportZXML(g_out) == 0 && doc.hdImportZXML(g_out) != 0) __builtin_trap();
  }
  return 0;
}
