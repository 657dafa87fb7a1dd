#pragma once

// What qz_nav sends on to the clients: NMEA sentences at their subscribed rates, the receiver's
// records as GNSS send data, tilt results, and calibration results for the test port.

#include <cstdint>
#include <optional>

#include "services/qz_ux/qzp_groups/subscriptions.h"

namespace qz::ux::qzp {

// Tilt measurement as its last result saw it.
enum class TiltStatus : std::uint8_t { kNormal = 2, kFault = 3, kDead = 4 };

// The thread of the link to qz_nav's.
class Pushes {
 public:
  Pushes(Device& device, const Subscriptions& subscriptions)
      : device_(device), subscriptions_(subscriptions) {}

  // Frame types 1 to 10.
  void data_to_ux_cmd__reply_nmea__parser(std::uint16_t type, ByteView sentence);
  // Frame types 11 to 19.
  void data_to_ux_cmd__reply_data__parser(std::uint16_t type, ByteView record);

  std::optional<TiltStatus> tilt_status() const { return tilt_status_; }

 private:
  bool vtg_passes();
  void paser_tiltmeasurement_status(std::uint32_t word);
  void calibration_line(ByteView record);

  Device& device_;
  const Subscriptions& subscriptions_;
  std::uint32_t vtg_counter_ = 0;
  std::uint32_t sv_track_counter_ = 1;
  std::optional<TiltStatus> tilt_status_;
};

}  // namespace qz::ux::qzp
