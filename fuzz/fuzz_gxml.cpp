// libFuzzer target: the GXML reader over arbitrary bytes, in normal and in
// reference mode, followed by a write of what was read, which must read
// again; what a read as a document accepted obeys the readers' rules.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <string>

#include "CGammaDoc.h"
#include "fuzz_document_rules.h"
#include "fuzz_support.h"

namespace {
std::string g_in;
QString g_out;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep the document's settings store away from the user's.
  const std::string base = fuzzScratchFolder("gxml");
  g_in = base + "/in.gxml";
  g_out = QString::fromStdString(base + "/out.gxml");
  CGammaDoc::hdSetGxmlWriteClock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(g_in, data, size)) return 0;
  const QString in = QString::fromStdString(g_in);
  // One document for the whole run: building one per input costs more than
  // the read, and a document carrying the last input's state is fair input too.
  static CGammaDoc doc;
  const int code = doc.hdReadGXML(in, 0xFFFFFFFFu, true, false);
  checkDocumentRules(code, doc);
  if (code == 0) {
    doc.hdReadGXML(in, 0x1008u, false, true);
    QFile::remove(g_out);
    // What the program wrote, it must read again.
    static CGammaDoc again;
    if (doc.hdWriteGXML(g_out, 0xFFFFFFFFu, true) == 0 && again.hdReadGXML(g_out, 0xFFFFFFFFu, true, false) != 0)
      __builtin_trap();
  }
  return 0;
}
