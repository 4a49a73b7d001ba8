// List events pushed from outside the physics, so that tests can give a
// channel exactly the events (and flag words) they need.
#include <algorithm>

#include "sim_model.h"

using namespace vsim;

extern "C" int32_t VARN_SIM_PushListEvents(uint32_t serial, int32_t channel, const uint64_t* timesPs,
                                           const uint16_t* energies, const uint32_t* flags,
                                           int32_t count)
{
    std::lock_guard<std::recursive_mutex> g(libraryLock());
    if (count < 0 || (count > 0 && (!timesPs || !energies)))
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    for (auto& d : world().devices) {
        if (d->config.serial != serial)
            continue;
        if (channel < 0 || size_t(channel) >= d->channels.size())
            return VARN_MCA_ERR_NOT_FOUND;
        Lists& l = d->channels[size_t(channel)]->lists;
        // The same room as the physics leaves (recordListEvent).
        const size_t cap = l.maxEvents ? std::min<size_t>(l.maxEvents, LISTS_DATA_MAXLEN)
                                       : size_t(LISTS_DATA_MAXLEN);
        int32_t kept = 0;
        for (int32_t i = 0; i < count && l.events.size() < cap; ++i, ++kept)
            l.events.push_back({timesPs[i], energies[i], flags ? flags[i] : 0u});
        return kept;
    }
    return VARN_MCA_ERR_NOT_FOUND;
}
