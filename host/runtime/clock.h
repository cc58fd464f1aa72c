// The clocks a host counts in: the CRT clock in nanoseconds since the host
// was made, never going back; and the calendar: the wall clock's second and
// the local date, which can change only when the second does.
#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>

#include "host/native/native.h"
#include "pc/host.h"

struct Clock {
  virtual ~Clock() = default;
  virtual uint64_t now_ns() = 0;
  virtual int64_t wall_second() = 0;
  virtual Date local_date() = 0;
};

// The real ones.
struct RealClock : Clock {
  uint64_t now_ns() override {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count());
  }
  int64_t wall_second() override { return int64_t(std::time(nullptr)); }
  Date local_date() override { return LocalDate(); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
