#include "VelotraResources.h"

#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerBundles() {
  Q_INIT_RESOURCE(velotra_main);
  Q_INIT_RESOURCE(velotra_images);
}

void initVelotraResources() {
  static std::once_flag once;
  std::call_once(once, registerBundles);
}
