/*
 * Puts one simulated digitiser in place of all others, connects a main window to it by address,
 * and empties the settings store before a test.
 */
#include "support_device.h"

#include <QString>
#include <cstdio>

#include "MainWindow.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "varnmca_sim.h"

namespace simdevice {

void add() {
  VARN_SIM_Reset(7);
  VARN_SIM_DeviceConfig c;
  VARN_SIM_DefaultDeviceConfig(&c);
  c.serial = kSerial;
  std::snprintf(c.address, sizeof c.address, "%s", kAddress);
  VARN_SIM_AddDevice(&c);
}

bool connect(MainWindow& w) {
  add();
  w.setDeviceConnectionRequest(QString::fromLatin1(kAddress), kIndex, QString::number(kSerial), QString(), QString());
  return w.connectDevice() && w.currentView() && w.currentView()->isDeviceConnected();
}

void freshSettings(const QString& folder) {
  VelotraSettings s;
  // allKeys() returns its own list, so keys can be removed while looping. The values below are set
  // afterwards, or they would be removed too.
  for (const QString& k : s.allKeys()) s.remove(k);
  userSession().applyUsersSupport(false);
  s.setValue(QStringLiteral("default_saving_dirs/root"), folder);
  s.setValue(QStringLiteral("preferences/program/acquisitionFinishMessage"), false);
}

}  // namespace simdevice
