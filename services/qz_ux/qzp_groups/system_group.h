#pragma once

// The system set (10) and get (11) groups: power-off, reboot, tilt measurement and what the device
// is; and the tilt results that are pushed in the system send group (12).

#include <cstdint>
#include <optional>

#include "messages/tilt.h"
#include "services/qz_ux/qzp/dispatcher.h"
#include "services/qz_ux/qzp_groups/device.h"

namespace qz::ux::qzp {

inline constexpr std::uint16_t kSystemSetGroup = 10;
inline constexpr std::uint16_t kSystemGetGroup = 11;
inline constexpr std::uint16_t kSystemSendGroup = 12;
inline constexpr std::uint16_t kTiltBlock = 0x0318;

// A client's tilt setting.
struct TiltSetting {
  std::uint8_t control = 0;   // 0 stop, else measure
  std::uint32_t rate = 0;     // a DAT_FRQ code
  double antenna_height = 0;  // metres
  std::uint8_t mode = 0;
};

// The event thread's.
class SystemGroup {
 public:
  explicit SystemGroup(Device& device) : device_(device) {}

  std::optional<std::size_t> qz_cmd_one_system_set_parse(ByteView command, const Request& request);
  std::optional<std::size_t> qz_cmd_one_system_get_parse(ByteView command, const Request& request);

  // The push of a tilt result.
  static qz_cmd_one tilt_result_0318(const TILT_REPLY_STRUCT& reply);

 private:
  void set_system_tilt_measure_0318(const TiltSetting& setting);
  void start_tilt_measure(std::uint32_t rate, std::uint8_t mode, double antenna_height);
  void stop_tilt_measure();
  std::optional<Bytes> get_item(std::uint16_t id, const DeviceFacts& facts) const;

  Device& device_;
  TiltSetting tilt_;
  std::int32_t last_tilt_measure_mode_ = 0;
  bool last_tilt_measure_control_ = false;
};

}  // namespace qz::ux::qzp
