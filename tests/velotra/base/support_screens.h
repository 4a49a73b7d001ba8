// Pictures of windows for a person to look at: with VELOTRA_SCREENS set to
// a folder (and a real display, such as xvfb-run with a 1600x900 screen),
// a widget is shown and the whole screen saved there as <name>.png.
#pragma once

#include <QString>

class QWidget;

// False (nothing done) when VELOTRA_SCREENS is not set.
bool screensWanted();
// Shows the widget at the screen's top left and saves the screen.
bool saveScreen(QWidget* widget, const QString& name);
