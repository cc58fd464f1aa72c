// The host of a batch run: no display and no keyboard, the real clock and
// date, the real files of the current directory. The PC runs the writer on
// it exactly as the full-screen program's F4 does.
#pragma once
#include <chrono>
#include <thread>

#include "host/native/native.h"
#include "host/runtime/clock.h"
#include "pc/host.h"

struct BatchHost : Host {
  uint64_t now_ns() override { return clock_.now_ns(); }
  Date today() override { return clock_.local_date(); }  // read at every call
  void service(Pc&) override {}
  void idle(Pc&) override {}
  void bell(Pc&) override {}
  // A lock another program holds is waited for in real time.
  void pause_ms(Pc&, int ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  FileCalls& files() override { return file_calls_; }

 private:
  FileCalls file_calls_ = NativeFileCalls();
  RealClock clock_;
};
