/*
 * Feeds scripted key batches to the PC against a simulated clock: service() delivers a timed batch
 * once it is due, idle() an untimed one after enough polls without activity.
 */
#include "host/headless_host.h"

#include "pc/key_map.h"
#include "pc/pc.h"

void HeadlessHost::type(const std::string& text) {
  for (unsigned char c : text) press(press_for_char(c));
}

void HeadlessHost::function(int number, uint8_t shifts) { press(function_key(number, shifts)); }

void HeadlessHost::deliver(Pc& pc) {
  Batch batch = std::move(batches.front());
  batches.pop_front();
  for (const KeyPress& k : batch.keys) pc.keyboard_interrupt(k);
  last_delivery_ns_ = clock_ns;
  idle_count_ = 0;
}

void HeadlessHost::service(Pc& pc) {
  // An untimed batch at the front waits for idle() and holds back timed ones behind it.
  if (!pc.interrupts || batches.empty() || !batches.front().after_ns) return;
  if (clock_ns - last_delivery_ns_ >= *batches.front().after_ns) deliver(pc);
}

void HeadlessHost::idle(Pc& pc) {
  ++idle_polls;
  clock_ns += step_ns;
  if (pc.activity != seen_activity_) {
    seen_activity_ = pc.activity;
    idle_count_ = 0;
  }
  // Polls with interrupts off still count, so delivery may follow on the first poll after they
  // return.
  if (++idle_count_ < idle_threshold || !pc.interrupts) return;
  if (batches.empty()) throw HeadlessIdle{};
  if (batches.front().after_ns) {  // a timed batch: let its time come
    // With the last delivery at 100 and a wait of 50, a clock at 120 jumps to 150; one already
    // later stays.
    clock_ns = std::max(clock_ns, last_delivery_ns_ + *batches.front().after_ns);
    service(pc);
    return;
  }
  deliver(pc);
}
