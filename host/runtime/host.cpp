#include "host/runtime/host.h"

#include <algorithm>

#include "host/native/native.h"
#include "pc/bios_data.h"
#include "pc/dos.h"
#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

KeyPress CtrlBreakPress() { return {scan::ScrollLock, bda::kCtrl, 0}; }

std::optional<int> FunctionKeyAt(const std::vector<KeyLabelPlace>& labels, int row, int column) {
  for (const KeyLabelPlace& p : labels)
    if (row == p.row && column >= p.first_column && column <= p.last_column) return p.key;
  return std::nullopt;
}

HostRuntime::HostRuntime(Display& display, InputSource& input, Clock* clock)
    : clock_(clock ? *clock : real_clock_),
      display_(display),
      input_(input),
      take_([this](const InputEvent& in) { take(in); }),
      files_(NativeFileCalls()) {}

// F4 asks once a file: the local date is worked out once a second.
Date HostRuntime::today() {
  int64_t second = clock_.wall_second();
  if (second == today_second_) return today_;
  today_ = clock_.local_date();
  today_second_ = second;
  return today_;
}

void HostRuntime::service(Pc& pc) {
  uint64_t now = now_ns();
  if (now - last_input_check_ns_ < input_check_ns) return;
  last_input_check_ns_ = now;
  check_input(pc, now);
  if (stale(pc) && now - last_frame_ns_ >= frame_ns) draw(pc);
}

void HostRuntime::idle(Pc& pc) {
  if (pc.activity != seen_activity_) {
    seen_activity_ = pc.activity;
    idle_streak_ = 0;
  }
  if (++idle_streak_ < idle_after_polls) {
    service(pc);
    return;
  }
  // The program waits: show what it shows, then wait for input.
  check_input(pc, now_ns(), true);
  if (idle_streak_ == 0) return;  // a key went in: let the program see it
  if (stale(pc)) draw(pc);
  // Keys still queued here cannot go in now (pasted text the full keyboard
  // buffer has no room for, keys waiting for the screen to show): the wait
  // costs nothing and ends as soon as more input comes.
  int timeout_ms = idle_wait_ms;
  if (auto deadline = input_.deadline_ms()) {
    uint64_t now = now_ms();
    timeout_ms =
        *deadline <= now ? 0 : int(std::min<uint64_t>(*deadline - now, uint64_t(timeout_ms)));
  }
  input_.wait(timeout_ms);
  check_input(pc, now_ns(), true);
}

void HostRuntime::bell(Pc&) { display_.bell(); }

void HostRuntime::pause_ms(Pc& pc, int ms) {
  if (stale(pc)) draw(pc);
  uint64_t end = now_ms() + uint64_t(std::max(ms, 0));
  for (uint64_t now = now_ms(); now < end; now = now_ms()) {
    input_.wait(int(end - now));
    read_input(now_ns());
    input_.timeout(now_ms(), take_);
    check_ending(pc);
  }
}

void HostRuntime::finish(Pc& pc) {
  if (stale(pc)) draw(pc);
}

void HostRuntime::check_input(Pc& pc, uint64_t now, bool waiting) {
  read_input(now);
  input_.timeout(now / 1'000'000, take_);
  check_ending(pc);
  deliver_key(pc, waiting);
}

void HostRuntime::read_input(uint64_t now) {
  while (input_.read(now / 1'000'000, take_))
    if (!input_.in_paste()) dropping_paste_ = false;
}

void HostRuntime::check_ending(Pc& pc) {
  if (display_.take_lost()) drawn_ = false;
  int status = input_.ending_status();
  // A message file already begun is finished first: the program ends at
  // the first chance after it is closed (a run's journal stays open
  // between its files, and goes as the run ends).
  if (status != 0 && pc.open_files == pc.held_files) throw ProgramExit{status};
}

void HostRuntime::discard_keys(Pc&) {
  read_input(now_ns());  // what the input holds that the program has not read
  input_.drop_pending();
  dropping_paste_ = input_.in_paste();
  keys_.clear();
  paced_ = 0;
  pressed_label_.reset();
}

bool HostRuntime::drop_paste(Pc& pc) {
  bool in_buffer = pasted_.drop_from_buffer(pc);
  read_input(now_ns());  // what the input has of it so far
  auto pasted = [](const InputEvent& in) { return in.pasted; };
  bool held = std::find_if(keys_.begin(), keys_.end(), pasted) != keys_.end();
  paced_ = size_t(std::count_if(keys_.begin(), keys_.begin() + long(paced_),
                                [](const InputEvent& in) { return !in.pasted; }));
  std::erase_if(keys_, pasted);
  dropping_paste_ = input_.in_paste();
  return in_buffer || held || dropping_paste_;
}

bool HostRuntime::paste_waiting(const Pc& pc) const {
  return pasted_.any_in_buffer(pc) ||
         std::any_of(keys_.begin(), keys_.end(), [](const InputEvent& in) { return in.pasted; });
}

void HostRuntime::take(const InputEvent& in) {
  if (in.pasted && dropping_paste_) return;
  keys_.push_back(in);
  if (keys_wait()) paced_ = keys_.size();
}

// A typed key goes in; a click goes in as the key it names, if any. True
// when a key went in.
bool HostRuntime::deliver(Pc& pc, const InputEvent& in) {
  std::optional<KeyPress> k = in.press;
  if (in.click) {
    std::optional<int> key = click(*in.click);
    k = key ? std::optional<KeyPress>(function_key(*key)) : std::nullopt;
  }
  if (!k) return false;
  pasted_.delivering_paste = in.pasted;
  pc.keyboard_interrupt(*k);
  pasted_.delivering_paste = false;
  idle_streak_ = 0;
  return true;
}

// A typed key or a click waiting behind pasted text that the keyboard buffer
// has no room for goes in ahead of it: the program may not be reading keys
// (pasted on the main screen), and a function key must still reach it.
void HostRuntime::deliver_past_paste(Pc& pc) {
  auto typed =
      std::find_if(keys_.begin(), keys_.end(), [](const InputEvent& in) { return !in.pasted; });
  if (typed == keys_.end()) return;
  InputEvent in = *typed;
  keys_.erase(typed);
  deliver(pc, in);
}

// A press and a release of the left button on the same function key's label
// is that key.
std::optional<int> HostRuntime::click(const Click& c) {
  std::optional<int> key = FunctionKeyAt(key_labels_, c.row, c.column);
  if (c.pressed) {
    pressed_label_ = key;
    return std::nullopt;
  }
  std::optional<int> clicked = key && key == pressed_label_ ? key : std::nullopt;
  pressed_label_.reset();
  return clicked;
}

// One typed key or click per check, as the keyboard interrupts would come;
// pasted keys as many as the keyboard buffer has room for.
void HostRuntime::deliver_key(Pc& pc, bool waiting) {
  if (!pc.interrupts || keys_wait()) return;
  if (paced_ > 0) return deliver_paced(pc, waiting);
  while (!keys_.empty()) {
    InputEvent in = keys_.front();
    if (in.pasted && keyboard_full(pc)) return deliver_past_paste(pc);
    keys_.pop_front();
    if (deliver(pc, in) && !in.pasted) return;
  }
}

bool HostRuntime::stale(const Pc& pc) const { return pc.activity != drawn_activity_ || !drawn_; }

void HostRuntime::draw(Pc& pc) {
  last_frame_ns_ = now_ns();
  drawn_activity_ = pc.activity;
  drawn_ = true;
  display_.present(pc);
}

// Keys typed while the screen could not be shown go in once it is back as
// they would have been typed at full size, where each one answers what the
// screen shows by then: one typed key or click each time the program waits
// for one, a paste as the keyboard buffer has room. None of them passes
// another.
void HostRuntime::deliver_paced(Pc& pc, bool waiting) {
  if (!waiting || paced_ == 0) return;
  if (!keys_.front().pasted) {
    --paced_;
    InputEvent in = keys_.front();
    keys_.pop_front();
    deliver(pc, in);
    return;
  }
  while (paced_ > 0 && keys_.front().pasted && !keyboard_full(pc)) {
    --paced_;
    InputEvent in = keys_.front();
    keys_.pop_front();
    deliver(pc, in);
  }
}
