// Numbers the editors take from a line edit in the C number syntax, the
// syntax they store.
#pragma once

#include <QString>

namespace editors {

// The value the text holds, or false when it is no such finite number.
bool readCNumber(const QString& text, double* value);

}  // namespace editors
