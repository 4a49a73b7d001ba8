// The signal inspector's form, OscilloscopeForm.ui, with the widget object
// names the viewer and the tests find them by, and what a form file cannot
// say: the read-outs as wide as their widest reading.
#pragma once

#include "ui_OscilloscopeForm.h"

namespace VARN {

struct OscilloscopeForm : ::Ui::OscilloscopeForm {
  void setupUi(QDockWidget* dock);
};

}  // namespace VARN
