/*
 * Drives a three-channel light from one detached thread, while callers only record the wanted
 * status. The status is shared under a mutex, and a change wakes the thread, which looks up the
 * pattern and writes the channels. A status set before the thread starts is kept and shown once it
 * runs.
 */
#include "framework/hal/led/led.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/thread.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

// One bit for each channel, so colours combine by OR: kRed | kBlue is 5 and lights the first and
// third channels.
enum Colour : unsigned { kDark = 0, kRed = 1, kGreen = 2, kBlue = 4 };

// In the order of the colours' bits.
constexpr std::array kChannels = {"/sys/class/leds/lp5569_5/brightness",
                                  "/sys/class/leds/lp5569_4/brightness",
                                  "/sys/class/leds/lp5569_3/brightness"};

struct Pattern {
  unsigned colour;
  // A full blink takes twice this: 250 ms gives two flashes a second.
  std::chrono::milliseconds half_period;  // 0 is a steady light
};

// Indexed by LedStatus.
constexpr Pattern kPatterns[] = {
    {kDark, 0ms},              // idle
    {kGreen, 250ms},           // init
    {kGreen, 0ms},             // ready
    {kBlue, 1000ms},           // work
    {kRed, 0ms},               // error
    {kRed | kBlue, 250ms},     // update
    {kBlue, 250ms},            // work_init
    {kRed, 1000ms},            // work_error
    {kRed | kGreen, 250ms},    // save
    {kGreen | kBlue, 1000ms},  // upload
};

struct Light {
  std::mutex mutex;
  std::condition_variable changed;
  LedStatus status = LedStatus::kIdle;
  bool started = false;
};

// Never destroyed, because the thread outlives main.
Light& light() {
  static Light& instance = *new Light;
  return instance;
}

void show(unsigned colour) {
  for (std::size_t i = 0; i < kChannels.size(); ++i) {
    // A board without this light works all the same.
    (void)write_node(kChannels[i], colour >> i & 1 ? "255" : "0");
  }
}

void drive_light() {
  Light& state = light();
  std::unique_lock lock(state.mutex);
  for (bool lit = true;;) {
    const LedStatus shown = state.status;
    const Pattern& pattern = kPatterns[static_cast<std::size_t>(shown)];
    // The lock is not held during the file writes, so setters need not wait for them. A status set
    // meanwhile is not lost, because the waits below test the condition before sleeping.
    lock.unlock();
    show(lit ? pattern.colour : kDark);
    lock.lock();

    const auto status_changed = [&] { return state.status != shown; };
    if (pattern.half_period == 0ms) {
      state.changed.wait(lock, status_changed);
      lit = true;
    } else {
      // wait_for gives true for a changed status and false when the half period runs out. A new
      // pattern therefore starts lit, and an unchanged one toggles.
      lit = state.changed.wait_for(lock, pattern.half_period, status_changed) || !lit;
    }
  }
}

}  // namespace

int led_lp5569_init() {
  const std::lock_guard lock(light().mutex);
  // `started` stays false when the thread cannot be created, so a later call tries again.
  light().started = light().started || start_detached_thread("led", drive_light);
  return light().started ? 0 : -1;
}

int led_lp5569_set_status(LedStatus status) {
  // Keeps the thread's index into kPatterns in range.
  if (static_cast<std::size_t>(status) >= std::size(kPatterns)) {
    QZ_LOG_ERROR("no led pattern for status %u", static_cast<unsigned>(status));
    return -1;
  }
  const std::lock_guard lock(light().mutex);
  if (std::exchange(light().status, status) != status) light().changed.notify_one();
  return 0;
}

}  // namespace qz
