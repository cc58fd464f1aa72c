/*
 * Plays queued key batches to the run loop on a virtual clock. `read` hands out the front batch
 * once it is due, and `wait` makes it due, by moving the clock or by setting released_, so delays
 * cost a test no real time.
 */
#include "host/headless/host.h"

#include <algorithm>
#include <utility>

#include "pc/key_map.h"

bool HeadlessDevices::take_lost() { return std::exchange(lost_, false); }

bool HeadlessDevices::read(uint64_t, const Take& take) {
  if (batches.empty()) return false;
  const Batch& next = batches.front();
  // A delay counts from the previous batch's delivery: after one at 5 ms, a delay of 2 ms is due
  // at 7 ms.
  bool due = next.after_ns ? clock_ns - last_batch_ns_ >= *next.after_ns : released_;
  if (!due) return false;
  released_ = false;
  last_batch_ns_ = clock_ns;
  Batch batch = std::move(batches.front());
  // `next` refers to the element removed here and must not be used from this point on.
  batches.pop_front();
  if (batch.shows) {
    shows_ = *batch.shows;
    lost_ = true;
  }
  for (const KeyPress& k : batch.keys) take({k, batch.pasted, std::nullopt});
  return true;
}

// Waiting is where the script goes on: a timed batch's time comes, or the
// next batch may come now.
void HeadlessDevices::wait(int) {
  if (batches.empty()) throw HeadlessIdle{};
  // The max keeps the clock from going back when that time has already passed.
  if (batches.front().after_ns)
    clock_ns = std::max(clock_ns, last_batch_ns_ + *batches.front().after_ns);
  else
    released_ = true;
}

HeadlessHost::HeadlessHost() : HostRuntime(devices, devices) { input_check_ns = 0; }

void HeadlessHost::type(const std::string& text) {
  for (unsigned char c : text) press(press_for_char(c));
}

void HeadlessHost::function(int number, uint8_t shifts) { press(function_key(number, shifts)); }

void HeadlessHost::paste(const std::string& text) {
  Batch batch{{}, std::nullopt, true, std::nullopt};
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = uint8_t(text[i]);
    // "a\r\nb" gives a, Enter, b, while "\n\n" gives Enter twice.
    if (c == '\n' && i > 0 && text[i - 1] == '\r') continue;  // one line end
    if (c == '\r' || c == '\n')
      batch.keys.push_back(press_for_char('\r'));
    else if (c == '\t' || c >= 0x20)
      batch.keys.push_back(press_for_char(c));
  }
  batches.push_back(std::move(batch));
}

void HeadlessHost::idle(Pc& pc) {
  ++idle_polls;
  clock_ns += devices.step_ns;
  idle_after_polls = idle_threshold;
  HostRuntime::idle(pc);
}
