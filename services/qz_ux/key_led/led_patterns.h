#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "framework/util/result.h"

namespace qz::ux {

// One LED's blink pattern in 20 ms ticks: bursts of repetitions of on and off, with pauses between
// the bursts. A count of -1 never runs out.
struct LedPattern {
  int on = 0;
  int off = 0;
  int repetitions = 0;
  int repetitions_per_burst = 0;
  int bursts = 0;
  int pause = 0;

  // Where the pattern stands.
  int on_count = 0;
  int off_count = 0;
  int pause_count = 0;
  bool pausing = false;

  // One tick: whether the LED is lit in it.
  bool tick();
};

struct LedDevice {
  std::uint32_t id;
  std::string brightness_file;
};

// The two-LED pattern engine and its work statuses. The service does not start it: the device's
// status LEDs are driven elsewhere. After led_init one thread writes the brightness files every 20
// ms.
class LedEngine {
 public:
  static constexpr std::size_t kMaxLeds = 10;
  static constexpr std::uint32_t kInitialStatus = 6;  // so that the first status always applies

  ~LedEngine();

  Result led_app_init(std::uint32_t period_ms);
  Result led_init(std::span<const LedDevice> devices);

  Result led_set_time(std::uint32_t id, int on_ms, int off_ms, int repetitions, int bursts,
                      int pause_ms);
  Result led_blink(std::uint32_t id, int on_ms, int off_ms, int repetitions) {
    return led_set_time(id, on_ms, off_ms, repetitions, 0, 0);
  }
  Result led_burst_blink(std::uint32_t id, int on_ms, int off_ms, int repetitions, int bursts,
                         int pause_ms) {
    return led_set_time(id, on_ms, off_ms, repetitions, bursts, pause_ms);
  }
  Result led_on(std::uint32_t id) { return led_set_time(id, 20000, 0, -1, 0, 0); }
  Result led_off(std::uint32_t id) { return led_set_time(id, 0, 0, 0, 0, 0); }
  Result led_write(std::uint32_t id, bool off) const;

  void led_work_status_set(std::uint32_t status);
  void led_work_status_monitor();
  void led_alarm_flag_set() { alarm_ = true; }
  void led_alarm_flag_clear() { alarm_ = false; }
  std::uint32_t work_status() const { return status_; }

  // One tick of every LED: what each shows.
  std::vector<bool> tick();

 private:
  struct Row {
    LedDevice device;
    LedPattern pattern;
  };

  mutable std::mutex mutex_;
  std::vector<Row> rows_;
  std::atomic<std::uint32_t> status_ = kInitialStatus;
  std::uint32_t period_ms_ = 100;
  std::atomic<bool> alarm_ = false;
  std::uint32_t hold_ = 0;
  std::jthread thread_;
};

// The scene interface of the LED driver.
Result qz_led_scene_init(std::span<const std::array<std::uint8_t, 448>> scenes);
Result qz_led_scene_start(std::uint32_t scene);
Result qz_led_scene_modify(std::span<const std::uint8_t, 16> parameter);

}  // namespace qz::ux
