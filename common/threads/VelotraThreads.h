#pragma once

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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

// Runs part(0) on the calling thread and part(1) .. part(parts - 1) on the
// process's thread pool at the same time, and returns once all of them ran.
// A part no pool thread has begun by the time the calling thread is through
// with its own is run on the calling thread: a call never waits for
// threads busy with other work, nor for a pool that is full, and calls
// may nest. What a part throws is thrown again here, once all are done.
inline void runParts(int parts, const std::function<void(int)>& part) {
  struct Part : QRunnable {
    const std::function<void(int)>* part = nullptr;
    int index = 0;
    std::exception_ptr failure;
    QSemaphore* done = nullptr;
    void run() override {
      try {
        (*part)(index);
      } catch (...) {
        failure = std::current_exception();
      }
      done->release();
    }
  };
  QSemaphore done;
  std::vector<std::unique_ptr<Part>> others;
  QThreadPool* const pool = parts > 1 ? QThreadPool::globalInstance() : nullptr;
  for (int k = 1; k < parts; ++k) {
    auto p = std::make_unique<Part>();
    p->setAutoDelete(false);
    p->part = &part;
    p->index = k;
    p->done = &done;
    pool->start(p.get());
    others.push_back(std::move(p));
  }
  std::exception_ptr failure;
  try {
    if (parts > 0) part(0);
  } catch (...) {
    failure = std::current_exception();
  }
  for (const auto& p : others)
    if (pool->tryTake(p.get())) p->run();
  done.acquire(int(others.size()));
  for (const auto& p : others)
    if (!failure) failure = p->failure;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velotra
