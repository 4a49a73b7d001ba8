// What a stand-in shows until its real piece replaces it: a title and a
// text that say plainly the function is not available in this build, so
// that nobody takes an empty box for a working one.
#pragma once

#include <QString>

class QDockWidget;

// The title a stand-in carries: "<name> - not available in this build".
QString notAvailableTitle(const QString& name);
// Names the dock, titles it and gives it the text.
void makeNotAvailableDock(QDockWidget* dock, const char* objectName, const QString& name);
