// The real clock the hosts count in: nanoseconds since the host was made,
// never going back.
#pragma once
#include <chrono>
#include <cstdint>

struct RealClock {
  uint64_t now_ns() const {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
