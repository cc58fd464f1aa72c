#include "host/headless/host.h"

#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

void HeadlessHost::type(const std::string& text) {
  for (unsigned char c : text) press(press_for_char(c));
}

void HeadlessHost::function(int number, uint8_t shifts) { press(function_key(number, shifts)); }

void HeadlessHost::paste(const std::string& text) {
  Batch batch{{}, std::nullopt, true, false};
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = uint8_t(text[i]);
    if (c == '\n' && i > 0 && text[i - 1] == '\r') continue;  // one line end
    if (c == '\r' || c == '\n')
      batch.keys.push_back(press_for_char('\r'));
    else if (c == '\t' || c >= 0x20)
      batch.keys.push_back(press_for_char(c));
  }
  batches.push_back(std::move(batch));
}

bool HeadlessHost::drop_paste(Pc& pc) {
  bool in_buffer = pasted_.drop_from_buffer(pc);
  if (batches.empty() || !batches.front().pasted || !batches.front().begun) return in_buffer;
  bool held = !batches.front().keys.empty();
  batches.pop_front();
  return in_buffer || held;
}

void HeadlessHost::deliver(Pc& pc) {
  if (batches.front().pasted) {
    Batch& paste = batches.front();
    paste.begun = true;
    size_t n = 0;
    pasted_.delivering_paste = true;
    for (; n < paste.keys.size() && !keyboard_full(pc); ++n) pc.keyboard_interrupt(paste.keys[n]);
    pasted_.delivering_paste = false;
    paste.keys.erase(paste.keys.begin(), paste.keys.begin() + long(n));
    if (paste.keys.empty()) batches.pop_front();
    last_delivery_ns_ = clock_ns;
    idle_count_ = 0;
    return;
  }
  Batch batch = std::move(batches.front());
  batches.pop_front();
  for (const KeyPress& k : batch.keys) pc.keyboard_interrupt(k);
  last_delivery_ns_ = clock_ns;
  idle_count_ = 0;
}

void HeadlessHost::service(Pc& pc) {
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
  if (++idle_count_ < idle_threshold || !pc.interrupts) return;
  if (batches.empty()) throw HeadlessIdle{};
  if (batches.front().after_ns) {  // a timed batch: let its time come
    clock_ns = std::max(clock_ns, last_delivery_ns_ + *batches.front().after_ns);
    service(pc);
    return;
  }
  deliver(pc);
}
