// The question the record editors and the nuclide library dialog put to the
// document's state before a write, and the notice they give after it.
#pragma once

#include "DocumentState.h"

class QWidget;

namespace editors {

// True when the document may take the change now; a refusal is shown to
// parent by the state. Without a state (a document nobody else holds) the
// answer is yes.
bool mayWrite(velotra::DocumentState* state, QWidget* parent, velotra::DocumentChanges what);
void notifyChanged(velotra::DocumentState* state, velotra::DocumentChanges what);

}  // namespace editors
