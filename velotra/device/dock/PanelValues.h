// Small readers and writers of device parameters that the panel's pages
// share: a missing node or parameter reads as zero or empty and is never
// written, so a page works on any channel kind.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

#include "Codenames.h"
#include "ModelParameter.h"
#include "Parametrized.h"
#include "VelotraFileIo.h"

namespace VARN {
namespace panel {

// The panel's texts are translated in the dock's context.
inline QString tr(const char* text) {
  return QCoreApplication::translate("DeviceControlDockWidget", text);
}

// Texts the panel class once translated as its own keep its context.
inline QString trPanel(const char* text, const char* disambiguation = nullptr, int n = -1) {
  return QCoreApplication::translate("VARN::DeviceControlDockWidget", text, disambiguation, n);
}

// Whether p is the node's parameter of that codename (a page's follow-up
// of a write).
inline bool isParam(const ModelParameter* p, const ParametrizedBase* node, const char* codename) {
  return p && node && p->getOwner() == node && p->getCodename() == codename;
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

// A file written whole or not at all; false with the reason in *error.
inline bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
  std::string why;
  if (velotra::replaceFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                           size_t(bytes.size()), &why))
    return true;
  *error = QString::fromStdString(why);
  return false;
}

// Range boxes over the whole spectrum of n channels: the values through
// their bindings (through runs the change so that they write), then the
// limits alone, as the bound refresh takes the ranges the parameters had
// before the spectrum changed size.
template <class Through>
void spanChannels(Through&& through, const QList<QPair<QSpinBox*, QSpinBox*>>& pairs, int n) {
  through([&] {
    for (const auto& pair : pairs) {
      pair.first->setValue(0);
      pair.first->setMaximum(n - 1);
      pair.second->setMaximum(n - 1);
      pair.second->setValue(n - 1);
    }
  });
  for (const auto& pair : pairs)
    for (QSpinBox* box : {pair.first, pair.second}) {
      const QSignalBlocker block(box);
      box->setMaximum(n - 1);
    }
}

}  // namespace panel
}  // namespace VARN
