#pragma once

#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace velotra {

// The cores the process may run on: fewer than the machine's when it is
// pinned (taskset, a container's share), where more threads than that only
// take turns on the same cores. 1 when nothing tells.
inline int usableCores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int(n);
}

}  // namespace velotra
