#pragma once

#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/error_code/error_code.h"
#include "services/qz_ux/common/board.h"
#include "services/qz_ux/common/device_state.h"

namespace qz::ux {

enum class ErrorSource { kPower, kNav, kMotor, kCamera, kLaser, kUx };

// The error bits of this service itself.
enum UxError : std::uint32_t {
  kCardMissing = 0x01,
  kCardFull = 0x08,
  kCardFileSystem = 0x10,
  kCardIoError = 0x80,
};

// The system error bit that is not a missing process.
inline constexpr std::uint32_t kSysErrorCardSpace = 0x01;

inline constexpr std::uint32_t kAllSensors = 0x1FF;

std::optional<device_error_code> error_code_map_from_bit(ErrorSource source, std::uint32_t bit);

// What is wrong with the device, in the three forms that the app gets: error codes, a mask of
// healthy sensors, and the system error bits, any of which keeps a project from starting.
// Thread-safe.
class Health {
 public:
  Health(const DeviceState& device, Board& board) : device_(device), board_(board) {}

  // Makes the source's codes and sensors follow the error word of its status record.
  void apply_error_word(ErrorSource source, std::uint32_t word);
  void set_own_error(UxError error, bool present);

  // Takes the process monitor's report of a missing process. Its bit is never cleared.
  void system_err_code_set(std::string_view process);

  // True when the bit was not set before.
  bool ux_sys_error_code_set_bit(std::uint32_t bit);
  void ux_sys_error_code_clear_bit(std::uint32_t bit);

  // As reported: processes are expected to go missing during a shutdown.
  std::uint32_t ux_sys_error_code_get() const;
  bool has_system_error() const { return system_errors_ != 0; }

  std::uint32_t ux_sensor_health_status_get() const { return healthy_sensors_; }
  std::vector<device_error_code> error_codes(std::size_t limit) const {
    return codes_.error_code_get_high(limit);
  }

 private:
  void follow_sensors(ErrorSource source, std::uint32_t word);
  void ux_sys_sensor_health_status_clear_bit(std::uint32_t sensors);
  void ux_sys_sensor_health_status_set_bit(std::uint32_t sensors);
  void set_code(device_error_code code, bool present);
  void show_error();

  const DeviceState& device_;
  Board& board_;
  ErrorCodeList codes_;
  std::atomic<std::uint32_t> system_errors_ = 0;
  std::atomic<std::uint32_t> healthy_sensors_ = kAllSensors;
};

}  // namespace qz::ux
