// The SYNC link between boards and the GPIO start input of a channel.
#include <string>

#include "sim_model.h"
#include "varnmca_sim.h"

namespace vsim {

namespace {

Device* findDevice(uint32_t serial) {
  for (auto& d : world().devices)
    if (d->config.serial == serial) return d.get();
  return nullptr;
}

const std::string& startMode(const Channel& c) {
  static const std::string none;
  const Param* p = c.node ? c.node->param("PARAM_CH_STARTMODE") : nullptr;
  const ListValue* e = p ? p->entryFor(p->value) : nullptr;
  return e ? e->codename : none;
}

bool isGpioMode(const std::string& mode) {
  return mode == "START_MODE_GPIO_ON_LEVEL" || mode == "START_MODE_GPIO_ON_TRG";
}

// The input is active at level 1 with a positive polarity, at 0 with a
// negative one.
bool inputActive(const Channel& c, int32_t level) {
  const Param* pol = c.node ? c.node->param("PARAM_CH_START_SIN_POLARITY") : nullptr;
  const bool positive = !pol || pol->value == 0;
  return positive ? level != 0 : level == 0;
}

}  // namespace

// Only the software start mode takes the start command: the others wait
// for the master or the input.  A stop is always taken.
bool startsBySoftware(const Channel& c) {
  const std::string& mode = startMode(c);
  // A QR8831 board arms its external start by software, so it keeps
  // taking the command there.
  if (isGpioMode(mode) && std::string(c.device->config.model).find("QR8831") != std::string::npos)
    return true;
  return mode.empty() || mode == "START_MODE_SW";
}

void followSync(const Channel& c, bool start) {
  const Device* master = c.device;
  for (auto& d : world().devices) {
    if (!d->hasSyncMaster || d->syncMaster != master->config.serial || d.get() == master) continue;
    for (auto& ch : d->channels) {
      if (startMode(*ch) != "START_MODE_SYNC") continue;
      start ? startChannel(*ch) : stopChannel(*ch);
    }
  }
}

}  // namespace vsim

using namespace vsim;

extern "C" {

int32_t VARN_SIM_SetSyncMaster(uint32_t slave, uint32_t master, int32_t linked) {
  return controlCall([&]() -> int32_t {
    Device* s = findDevice(slave);
    if (!s || (linked && (!findDevice(master) || master == slave))) return VARN_MCA_ERR_NOT_FOUND;
    s->hasSyncMaster = linked != 0;
    s->syncMaster = linked ? master : 0;
    return VARN_MCA_OK;
  });
}

int32_t VARN_SIM_SetGpioInput(uint32_t serial, int32_t channel, int32_t level) {
  return controlCall([&]() -> int32_t {
    Device* d = findDevice(serial);
    if (!d || channel < 0 || size_t(channel) >= d->channels.size()) return VARN_MCA_ERR_NOT_FOUND;
    Channel& c = *d->channels[size_t(channel)];
    const bool was = inputActive(c, c.gpioLevel);
    c.gpioLevel = level != 0 ? 1 : 0;
    const bool now = inputActive(c, c.gpioLevel);
    const std::string& mode = startMode(c);
    if (mode == "START_MODE_GPIO_ON_LEVEL") {
      if (now != was) now ? startChannel(c) : stopChannel(c);
    } else if (mode == "START_MODE_GPIO_ON_TRG") {
      // Each edge into the active level starts a stopped run and ends a
      // running one.
      if (now && !was) c.running ? stopChannel(c) : startChannel(c);
    }
    return VARN_MCA_OK;
  });
}

}  // extern "C"
