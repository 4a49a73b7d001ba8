// libFuzzer target: a certificate file (.gref) read as the certificate
// editor reads it, into a scratch document with the checked read; what was
// taken must hold only numbers in their range.
#include <QString>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gx.h"

namespace {
std::string g_in;

bool finiteNotNegative(const stDataHolder& d) {
  return std::isfinite(d.value) && std::isfinite(d.uncertainty) && d.value >= 0 &&
         d.uncertainty >= 0;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_in = fuzzScratchFolder("gref") + "/in.gref";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(g_in, data, size)) return 0;
  // One scratch document for the whole run: making one costs more than the
  // read, and one that holds the last input's record is fair input too.
  static void* doc = nullptr;
  if (!doc && gxAddHarlin(&doc) != 0) return 0;
  if (gxReadGXMLChecked(doc, QString::fromStdString(g_in), GXML_READ_CERTIFICATE) == 0) {
    bool present = false;
    int count = 0;
    std::vector<char> id(256), name(256), comments(256), date(256);
    if (gxCERTIsCertificate(doc, &present) == 0 && present &&
        gxCERTGetNoOfLines(doc, &count) == 0 &&
        gxCERTGetDataN(doc, id.data(), name.data(), comments.data(), date.data(), 256) == 0)
      for (int i = 0; i < count; ++i) {
        stCertificateLine line;
        if (gxCERTGetLine(doc, i, &line) != 0) continue;
        // A checked read takes no line with a number out of its range.
        if (!finiteNotNegative(line.activity) || !finiteNotNegative(line.energy) ||
            !finiteNotNegative(line.intensity) || !finiteNotNegative(line.halfLife))
          __builtin_trap();
      }
  }
  return 0;
}
