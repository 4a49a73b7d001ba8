// What the record editors and the nuclide library dialog share: the window
// geometry kept in the settings, the question to the document's state before
// a write and the notice after it, the paths of the two shared data files,
// the opener of a reference document and the runner of context menus (both
// replaceable, so that tests never leave the process or wait on a menu).
#pragma once

#include <QPoint>
#include <QString>
#include <QUrl>
#include <functional>

#include "DocumentState.h"

class QAction;
class QMenu;
class QWidget;

namespace editors {

// Restores a window's geometry from the settings key when it is there.
void restoreGeometry(QWidget* window, const QString& key);
void storeGeometry(QWidget* window, const QString& key);

// True when the document may take the change now; a refusal is shown to
// parent by the state. Without a state (a document nobody else holds) the
// answer is yes.
bool mayWrite(velotra::DocumentState* state, QWidget* parent, velotra::DocumentChanges what);
void notifyChanged(velotra::DocumentState* state, velotra::DocumentChanges what);

// The shared data files: the stored path, or the default file in the
// application-data folder when the setting is missing or empty.
QString detectorDatabasePath();
QString materialsListPath();

// Opens a URL with the desktop's handler; the default is QDesktopServices.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener desktopOpener();

// Runs a context menu at a global position and returns the chosen action.
using MenuRunner = std::function<QAction*(QMenu*, const QPoint&)>;
MenuRunner menuExec();

// The value a line edit holds in the C number syntax (what the editors
// store), or false when the text is no such number.
bool readCNumber(const QString& text, double* value);

}  // namespace editors
