// The device model's boxes for the user. The program plugs in its own
// prompts; tests plug in a recorder. Notices are posted, and shown once
// control is back in the event loop: never inside a device callback or a
// monitor tick, whose caller would otherwise run on under a modal box.
#pragma once

#include <QString>

namespace VARN {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // A critical box with one OK button and no parent window.
  virtual void critical(const QString& title, const QString& text) = 0;
};

}  // namespace VARN
