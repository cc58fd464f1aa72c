// The host of a batch run: no display and no keyboard, the real clock and
// date, the real files of the current directory. The PC runs the writer on
// it exactly as the full-screen program's F4 does.
#pragma once
#include <chrono>

#ifdef _WIN32
#include "host/windows_files.h"
#else
#include "host/posix_files.h"
#endif
#include "pc/host.h"

struct BatchHost : Host {
  uint64_t now_ns() override;
  Date today() override;  // the local date, read at every call
  void service(Pc&) override {}
  void idle(Pc&) override {}
  void bell(Pc&) override {}
  void pause_ms(Pc&, int) override {}
  FileCalls& files() override { return file_calls_; }

 private:
#ifdef _WIN32
  FileCalls file_calls_ = WindowsFileCalls();
#else
  FileCalls file_calls_ = PosixFileCalls();
#endif
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
