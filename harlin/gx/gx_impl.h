// Shared frame of the gx functions: the handle test and the result mapping.
#pragma once

#include <QString>

#include "CGammaDoc.h"
#include "gx.h"

namespace gxi {
inline int map(int result, int code) { return result == 0 ? 0 : code; }

// Copies text and its terminating zero into a buffer of size bytes, cutting
// the text when it does not fit; nothing is written for a null buffer.
void copyText(const QString& text, char* buffer, int size);
}  // namespace gxi

#define GX_DOC(nullCode)              \
  if (h == nullptr) return nullCode;  \
  CGammaDoc* d = static_cast<CGammaDoc*>(h)

// A function that forwards to one member and maps its result.
#define GX_MAP(name, params, call, code) \
  int name params {                      \
    GX_DOC(-104);                        \
    return gxi::map(d->call, code);      \
  }

// A function that returns the member's own code.
#define GX_PASS(name, params, call) \
  int name params {                 \
    GX_DOC(-104);                   \
    return d->call;                 \
  }

// A function whose member the document does not have yet: it fails with its
// family's code for every document.
#define GX_WAIT(name, params, code) \
  int name params {                 \
    if (h == nullptr) return -104;  \
    return code;                    \
  }
