/*
 * Elapsed time counts from the host's construction on the steady clock, so changing the system
 * date affects today() but not now_ns().
 */
#include "host/headless_batch_host.h"

#include <ctime>

uint64_t BatchHost::now_ns() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count());
}

Date BatchHost::today() {
  time_t t = time(nullptr);
  tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}
