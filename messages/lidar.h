// Events on the lidar's link, relayed to the app.
#pragma once

#include "messages/record.h"

namespace qz {

struct LASER_LINK_EVENT_STRUCT {
  std::uint8_t link_status{};  // 1 up, 0 down
  std::uint8_t reserved[7]{};
  double unlink_time{};  // Unix time of the last loss, 0 before the first
  double unlink_gap{};   // seconds since the link last changed
};
QZ_RECORD_SIZE(LASER_LINK_EVENT_STRUCT, 24);
QZ_FIELD_AT(LASER_LINK_EVENT_STRUCT, unlink_time, 8);

struct PCAP_RATE_EVENT_STRUCT {
  double time{};               // Unix time
  std::uint8_t rate_status{};  // 0 below the threshold, 1 normal again
  std::uint8_t reserved[3]{};
  std::int32_t rate{};  // packets per second
};
QZ_RECORD_SIZE(PCAP_RATE_EVENT_STRUCT, 16);
QZ_FIELD_AT(PCAP_RATE_EVENT_STRUCT, rate, 12);

}  // namespace qz
