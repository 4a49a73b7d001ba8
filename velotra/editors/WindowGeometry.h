// An editor window's geometry, kept in the settings under the window's key.
#pragma once

#include <QString>

class QWidget;

namespace editors {

// Restores a window's geometry from the settings key when it is there.
void restoreGeometry(QWidget* window, const QString& key);
void storeGeometry(QWidget* window, const QString& key);

}  // namespace editors
