// Shared frame of the gx functions: the handle test and the result mapping.
#pragma once

#include "CGammaDoc.h"
#include "gx.h"

namespace gxi {
inline int map(int result, int code) { return result == 0 ? 0 : code; }

// The capacity the functions without one pass on: their caller gave room
// for everything the document holds.
constexpr int kCallerSized = 0x7fffffff;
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
