/*
 * Wraps the document's optional state: a null state permits the write and drops the notice, so
 * callers need no check.
 */
#include "DocumentWrites.h"

namespace editors {

bool mayWrite(velotra::DocumentState* state, QWidget* parent, velotra::DocumentChanges what) {
  return !state || state->requireChange(parent, what);
}

void notifyChanged(velotra::DocumentState* state, velotra::DocumentChanges what) {
  if (state) state->notify(what);
}

}  // namespace editors
