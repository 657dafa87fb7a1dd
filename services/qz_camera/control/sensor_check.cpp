/*
 * Checks one sensor by reading from it over I2C, and logs its temperature and frame sync from
 * sysfs attributes of the same device. answered_ and the existed flag of each attribute keep the
 * last outcome between calls, so that a recovery or a vanished file is logged once and not at each
 * call.
 */
#include "services/qz_camera/control/sensor_check.h"

#include <cerrno>
#include <cstdlib>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/process.h"
#include "framework/util/text.h"

namespace qz::camera {
namespace {

// Camera 0 is on bus 3 and camera 1 on bus 4, so the attributes of camera 1 are under
// /sys/bus/i2c/devices/4-0010.
constexpr int kFirstBus = 3;
constexpr std::size_t kLongestLine = 63;

// Decimal, or with a prefix that gives the base.
std::optional<long> parse_integer(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 0);
  // Base 0 reads "0x1f" as 31 and "010" as 8. The whole text must be used up, so "42x" fails.
  // errno catches a number too large for a long, and empty text needs its own test because end
  // then already points at the terminator.
  return errno == 0 && !text.empty() && *end == '\0' ? std::optional(value) : std::nullopt;
}

}  // namespace

bool SensorCheck::camera_check() {
  const std::string bus = std::to_string(kFirstBus + camera_);
  const bool answers = run_program_for_output({"i2cget", "-f", "-y", bus, "0x10", "0x00"}).ok();
  if (!answers) {
    QZ_LOG_ERROR("#state-conn# 相机%d硬件检测故障", camera_ + 1);
  } else if (!answered_) {
    QZ_LOG_INFO("#state-conn# 相机%d硬件检测正常", camera_ + 1);
  }
  return answered_ = answers;
}

void SensorCheck::camera_log_sensor_temp() {
  const std::optional<std::string> line = read_line(temperature_);
  if (!line) return;
  if (const std::optional<long> value = parse_integer(*line)) {
    QZ_LOG_INFO("camera%d sensor temp value: %ld", camera_, *value);
  } else {
    QZ_LOG_WARN("camera%d sensor temp parse failed[%d]: %s", camera_, errno, line->c_str());
  }
}

void SensorCheck::camera_log_xvs_status() {
  const std::optional<std::string> line = read_line(frame_sync_);
  if (!line) return;
  const std::optional<long> value = parse_integer(*line);
  QZ_LOG_INFO("camera%d xvs status: %s", camera_, (value ? std::to_string(*value) : *line).c_str());
}

std::optional<std::string> SensorCheck::read_line(Attribute& attribute) const {
  const std::string path =
      format("/sys/bus/i2c/devices/%d-0010/%s", kFirstBus + camera_, attribute.file);
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (exists && !attribute.existed) {
    QZ_LOG_INFO("camera%d %s path exists: %s", camera_, attribute.name, path.c_str());
  } else if (!exists && attribute.existed) {
    QZ_LOG_WARN("camera%d %s path not found: %s", camera_, attribute.name, path.c_str());
  }
  // As existed starts out false, an attribute that has never been there is passed over without a
  // log line.
  attribute.existed = exists;
  if (!exists) return std::nullopt;

  const std::optional<std::string> text = read_file(path);
  if (!text) {
    QZ_LOG_ERROR("open camera%d %s path failed: %s", camera_, attribute.name, path.c_str());
    return std::nullopt;
  }
  if (text->empty()) {
    QZ_LOG_WARN("read camera%d %s failed: %s", camera_, attribute.name, path.c_str());
    return std::nullopt;
  }
  // "45\n" gives "45". Without a newline find returns npos, and the minimum cuts the text at 63
  // characters.
  return text->substr(0, std::min(text->find('\n'), kLongestLine));
}

}  // namespace qz::camera
