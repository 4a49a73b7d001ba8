// The device panel's form: every widget, layout and spacer of the dock, by
// the object names the panel addresses them with. The form itself is
// DeviceControlDock.ui (edit it in Qt Designer); uic builds this class from
// it. It holds no logic and connects nothing; the panel wires each control
// itself.
#pragma once

// The panel's sources take the Qt widget classes from here.
#include <QtWidgets>

#include "ui_DeviceControlDock.h"
