// Work that takes longer than a user waits without a sign: run on a worker
// thread while a progress dialog says what is being done.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Runs work on a worker thread and returns when it is done. Meanwhile the
// cursor is busy and a progress dialog over parent (without Cancel: the
// work cannot be stopped half way) says what is being done; the windows
// are repainted, so that a file dialog just closed leaves the screen at
// once, and take no input. The work must not touch widgets or documents
// of the window: it is given copies.
void runShowingProgress(QWidget* parent, const QString& text, const std::function<void()>& work);
