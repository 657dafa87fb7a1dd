#pragma once

#include <optional>
#include <string>

namespace qz::camera {

// Looks after one image sensor on its I2C bus. Belongs to one thread.
class SensorCheck {
 public:
  explicit SensorCheck(int camera) : camera_(camera) {}

  // Whether the sensor answers.
  bool camera_check();

  // Only for the log.
  void camera_log_sensor_temp();
  void camera_log_xvs_status();

 private:
  struct Attribute {
    const char* file;
    const char* name;
    bool existed = false;
  };

  std::optional<std::string> read_line(Attribute& attribute) const;

  const int camera_;
  bool answered_ = false;
  Attribute temperature_{"sensor_temp", "sensor temp"};
  Attribute frame_sync_{"xvs_status", "xvs status"};
};

}  // namespace qz::camera
