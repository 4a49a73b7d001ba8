// Small readers and writers of device parameters that the panel's pages
// share: a missing node or parameter reads as zero or empty and is never
// written, so a page works on any channel kind.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

#include "Codenames.h"
#include "ModelParameter.h"
#include "Parametrized.h"

namespace VARN {
namespace panel {

// The panel's texts are translated in the dock's context.
inline QString tr(const char* text) {
  return QCoreApplication::translate("DeviceControlDockWidget", text);
}

inline ModelParameter* param(ParametrizedBase* node, const char* codename) {
  return node ? node->getParameter(codename) : nullptr;
}

inline double numberOf(ParametrizedBase* node, const char* codename) {
  ModelParameter* p = param(node, codename);
  return p ? p->getValue().number : 0.0;
}

inline std::string codenameOf(ParametrizedBase* node, const char* codename) {
  ModelParameter* p = param(node, codename);
  return p ? p->getValue().codename : std::string();
}

// The value as the model last read it, without asking the device.
inline std::string currentCodenameOf(const ParametrizedBase* node, const char* codename) {
  const ModelParameter* p = node ? node->getParameter(codename) : nullptr;
  return p ? p->currentValue().codename : std::string();
}

inline bool holdsTrue(const ParametrizedBase* node, const char* codename) {
  return currentCodenameOf(node, codename) == MODEL_VALUE_TRUE;
}

// The start modes that wait for the signal on the GPIO input.
inline bool isExtStartMode(const std::string& mode) {
  return mode == MODEL_VALUE_EXT_ONLEVEL || mode == MODEL_VALUE_EXT_ASTRIGGER;
}

inline void setIf(ParametrizedBase* node, const char* codename, double v) {
  if (ModelParameter* p = param(node, codename)) p->setValue(v);
}

inline void setIf(ParametrizedBase* node, const char* codename, const char* v) {
  if (ModelParameter* p = param(node, codename)) p->setValue(v);
}

}  // namespace panel
}  // namespace VARN
