// Texts handed out into caller buffers.
#pragma once

#include <QString>

// Writes the text as UTF-8 with its terminating zero into a buffer of
// capacity bytes. A text that does not fit is cut before the last whole
// character that does, so the buffer always holds valid UTF-8. Nothing is
// written for a null buffer or a capacity below 1.
void harlinCopyText(const QString& text, char* buffer, int capacity);
