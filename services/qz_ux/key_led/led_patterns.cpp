#include "services/qz_ux/key_led/led_patterns.h"

#include <fcntl.h>

#include "framework/log/log.h"
#include "framework/util/bytes.h"
#include "framework/util/files.h"
#include "framework/util/thread.h"
#include "framework/util/unique_fd.h"

namespace qz::ux {
namespace {

constexpr int kTickMs = 20;
constexpr std::uint32_t kAlarmAfterMs = 9999;
constexpr std::uint32_t kStatusOff = 5;
constexpr std::uint32_t kStatusAlarm = 3;
const LedDevice kLedDevices[] = {{0, "/sys/class/leds/lp5569_5/brightness"},
                                 {1, "/sys/class/leds/lp5569_4/brightness"}};

}  // namespace

bool LedPattern::tick() {
  if (repetitions == 0 && !pausing) {
    if (bursts == 0) return false;
    pausing = true;
    pause_count = 0;
  }
  if (pausing) {
    if (++pause_count >= pause) {
      pausing = false;
      if (bursts > 0) --bursts;
      if (bursts != 0) repetitions = repetitions_per_burst;
    }
    return false;
  }
  const auto used_one = [this] {
    on_count = 0;
    if (repetitions > 0) --repetitions;
  };
  if (on_count < on) {
    if (++on_count == on) {
      off_count = 0;
      if (off == 0) used_one();
    }
    return true;
  }
  if (off_count < off) {
    if (++off_count == off) used_one();
    return false;
  }
  on_count = off_count = 0;
  return false;
}

LedEngine::~LedEngine() = default;

Result LedEngine::led_app_init(std::uint32_t period_ms) {
  period_ms_ = period_ms;
  return led_init(kLedDevices);
}

Result LedEngine::led_init(std::span<const LedDevice> devices) {
  if (devices.size() > kMaxLeds) {
    QZ_LOG_ERROR("led num=%zu error!", devices.size());
    return kErrFailed;
  }
  {
    const std::lock_guard lock(mutex_);
    rows_.clear();
    for (const LedDevice& device : devices) rows_.push_back({device, {}});
  }
  thread_ = start_thread("ledMonitor", [this](std::stop_token stop) {
    while (sleep_unless_stopped(stop, std::chrono::milliseconds(kTickMs))) {
      const std::vector<bool> lit = tick();
      for (std::size_t i = 0; i < lit.size(); ++i) led_write(rows_[i].device.id, !lit[i]);
    }
  });
  return kOk;
}

Result LedEngine::led_set_time(std::uint32_t id, int on_ms, int off_ms, int repetitions, int bursts,
                               int pause_ms) {
  const std::lock_guard lock(mutex_);
  for (Row& row : rows_) {
    if (row.device.id != id) continue;
    row.pattern = {.on = on_ms / kTickMs,
                   .off = off_ms / kTickMs,
                   .repetitions = repetitions,
                   .repetitions_per_burst = repetitions,
                   .bursts = bursts,
                   .pause = pause_ms / kTickMs};
    return kOk;
  }
  QZ_LOG_ERROR("led write not support, ledIndex=%u", id);
  return kErrFailed;
}

Result LedEngine::led_write(std::uint32_t id, bool off) const {
  std::string file;
  {
    const std::lock_guard lock(mutex_);
    for (const Row& row : rows_) {
      if (row.device.id == id) file = row.device.brightness_file;
    }
  }
  if (!file.empty() && write_node(file, off ? "0" : "255")) return kOk;
  QZ_LOG_ERROR("failed to open led brightness file: %s", file.c_str());
  return kErrFailed;
}

void LedEngine::led_work_status_set(std::uint32_t status) {
  const std::uint32_t current = status_;
  if (status > kStatusOff || status == current || current == kStatusOff) return;
  status_ = status;
  switch (status) {
    case 0:
      led_off(0);
      led_blink(1, 100, 100, -1);
      break;
    case 1:
      led_on(1);
      led_off(0);
      break;
    case 2:
      led_off(0);
      led_blink(1, 1000, 1000, -1);
      break;
    case 3:
      led_off(1);
      led_blink(0, 2000, 3000, -1);
      break;
    case 4:
      led_off(1);
      led_on(0);
      break;
    default:
      led_off(0);
      led_off(1);
      break;
  }
  if (status <= 2) hold_ = 0;
}

void LedEngine::led_work_status_monitor() {
  if (hold_ * period_ms_ <= kAlarmAfterMs) {
    ++hold_;
    return;
  }
  if (alarm_ && status_ != kStatusAlarm && status_ != kStatusOff) led_work_status_set(kStatusAlarm);
}

std::vector<bool> LedEngine::tick() {
  const std::lock_guard lock(mutex_);
  std::vector<bool> lit;
  for (Row& row : rows_) lit.push_back(row.pattern.tick());
  return lit;
}

Result qz_led_scene_init(std::span<const std::array<std::uint8_t, 448>> scenes) {
  if (scenes.empty()) return kErrFailed;
  const UniqueFd leds(::open("/dev/leds", O_WRONLY | O_CLOEXEC));
  if (!leds) return kErrFailed;
  for (const auto& scene : scenes) {
    if (!write_all(leds.get(), scene)) return kErrFailed;
  }
  return kOk;
}

Result qz_led_scene_start(std::uint32_t scene) {
  return write_node("/sys/class/led_scene/leds/scene", std::to_string(scene)) ? kOk : kErrFailed;
}

Result qz_led_scene_modify(std::span<const std::uint8_t, 16> parameter) {
  const auto kind = load<std::uint32_t, std::endian::little>(parameter.data() + 8);
  if (kind == 0 || kind > 6) return kErrBadArgument;
  return write_node("/sys/class/led_scene/leds/parameter", chars_of(parameter)) ? kOk : kErrFailed;
}

}  // namespace qz::ux
