// Registers that stand for parameters: the threshold of each channel and
// the set point of each HV channel's active range (varnmca_sim.h).
#include <cmath>

#include "sim_model.h"

namespace vsim {

namespace {

// The parameter behind the address and how many register steps make one
// of its units.
Param* mirrored(Device& d, uint32_t at, double* steps) {
  const uint32_t index = (at >> 8) & 0xF;
  if (at == VARN_SIM_REG_THRESHOLD(index) && index < d.channels.size()) {
    *steps = 1.0;
    return d.channels[index]->p("PARAM_CH_THRESHOLD");
  }
  if (at == VARN_SIM_REG_HV_VSET(index) && index < d.hv.size()) {
    Node* n = d.hv[index]->node;
    const Param* active = n ? n->param("PARAM_HVCH_ACTIVE_RANGE") : nullptr;
    Node* range =
        active ? n->child(VARN_MCA_KIND_HVRANGE, int32_t(std::lround(active->value))) : nullptr;
    *steps = 10.0;
    return range ? range->param("PARAM_HVRANGE_VSET") : nullptr;
  }
  return nullptr;
}

uint32_t asRegister(double v, double steps) {
  const double r = std::floor(v * steps + 0.5);
  if (!(r > 0)) return 0;
  return r >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(r);
}

}  // namespace

bool readMirrored(Device& d, uint32_t at, uint32_t* out) {
  double steps = 1;
  const Param* p = mirrored(d, at, &steps);
  if (!p) return false;
  *out = asRegister(p->read(), steps);
  return true;
}

bool writeMirrored(Device& d, uint32_t at, uint32_t value, uint32_t mask, int32_t* rc) {
  double steps = 1;
  Param* p = mirrored(d, at, &steps);
  if (!p) return false;
  const uint32_t word = (asRegister(p->read(), steps) & ~mask) | (value & mask);
  const double v = word / steps;
  *rc = p->check(v, d.anyRunning());
  if (*rc) return true;
  const double old = p->value;
  p->value = quantised(*p, v);
  if (p->onSet && (*rc = p->onSet(p->value)) != 0) p->value = old;
  return true;
}

}  // namespace vsim
