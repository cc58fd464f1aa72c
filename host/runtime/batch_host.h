// The host of a batch run: no display and no keyboard, the real clock and
// date, the real files of the current directory. The PC runs the writer on
// it exactly as the full-screen program's F4 does.
#pragma once
#include <chrono>
#include <functional>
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
  // A lock another program holds is waited for in real time; a stop asked
  // for meanwhile ends the wait (`stop` throws).
  void pause_ms(Pc&, int ms) override {
    if (stop) stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (stop) stop();
  }
  FileCalls& files() override { return file_calls_; }
  // Asked before and after every pause: throws to end the run.
  std::function<void()> stop;

 private:
  FileCalls file_calls_ = NativeFileCalls();
  RealClock clock_;
};
