// The library's process-wide state, shared by the interface, the splitters and the drivers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "libs/gnss/core/buffer.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss {

enum GNSS_DATA_SOURCE_ENUM : std::uint32_t {
  GNSS_DATA_SOURCE__NONE,
  GNSS_DATA_SOURCE__COMMON_COM,  // first port
  GNSS_DATA_SOURCE__VIP_COM,     // second port
};

inline constexpr std::uint32_t kMessageBytes = 20480;  // the longest frame

// What the NMEA processing keeps between sentences.
struct NmeaState {
  std::uint32_t gga_div = 10;             // applied to the GGA time before it is published
  std::int32_t rtk_status = -1;           // GGA quality of the last GGA
  std::int32_t lag = 0;                   // GGA correction age, whole seconds
  std::array<std::uint32_t, 200> used{};  // by satellite number, from GSA since the last read-out
  std::array<std::uint8_t, 6144> gsv{};   // the GSV group being collected
  std::uint32_t gsv_used = 0;
  std::uint32_t gsv_total = 0;               // sentences in the group being collected
  std::uint32_t gsv_next = 0;                // the number the next sentence of the group must carry
  std::uint32_t gsv_dropped = 0;             // groups given up unfinished
  std::array<std::int32_t, 6> gsv_groups{};  // GP, GL, GA, BD, GQ, GI
};

inline constexpr std::uint32_t kRtcmItemBytes = 2058;

// One RTCM 3 message type of an epoch being collected.
struct RtcmItem {
  std::uint32_t id = 0;
  std::uint8_t legacy_pending = 0;  // stored and not yet taken by the legacy block
  std::uint8_t msm_pending = 0;     // stored and not yet taken by the MSM block
  std::uint8_t legacy_seen = 0;
  std::uint8_t msm_seen = 0;  // the type has been received at least once
  std::array<std::uint8_t, kRtcmItemBytes> bytes{};
  std::uint32_t length = 0;
  std::uint32_t last_length = 0;  // of the last station message given to an MSM block
};

struct RtcmState {
  std::array<RtcmItem, 12> items{};
  std::array<std::uint32_t, 20> unexpected{};
  bool legacy_over = false;         // a legacy epoch has ended
  bool msm_over = false;            // an MSM epoch has ended
  std::uint32_t low_frequency = 0;  // station messages every 5 s only
  std::uint32_t missed_1005 = 0;
  std::uint32_t missed_1006 = 0;
  std::uint32_t missed_1033 = 0;
};

// Frames whose check failed, per kind, and when each kind was last logged.
struct FrameCheckState {
  static constexpr std::size_t kKinds = 8;
  std::array<std::uint64_t, kKinds> failures{};
  std::array<std::uint64_t, kKinds> logged_failures{};  // the count at the last log line
  std::array<std::int64_t, kKinds> logged_at_ms{};      // steady clock; 0 before the first
};

struct Library {
  // Set last by qz_gnss_init, once a driver and the buffers are in place.
  std::atomic<bool> ready{false};
  GNSS_BASIC_INIT_INFO board{};    // the host's record, as given to qz_gnss_init
  GNSS_SET_PARAM_INFO settings{};  // what the driver accepted
  std::unique_ptr<ReceiveBuffer> primary;
  std::unique_ptr<ReceiveBuffer> second;
  std::array<std::uint8_t, kMessageBytes> message{};  // where a frame is assembled
  NmeaState nmea;
  RtcmState rtcm;
  FrameCheckState checks;
  GNSS_DISPATCH_STR dispatch{};  // zero apart from what the last use wrote
  std::uint32_t dispatch_used = 0;
};

Library& library();

// Hands one record to the host; -1 when there is no host or it refused.
QZ_INT32 publish(DAT_ID id, const void* data, std::uint32_t length);

// The shared dispatch record, cleared, with `length` bytes copied in. Valid until the next call.
GNSS_DISPATCH_STR& dispatch_record(const void* bytes, std::uint32_t length);

// The rate stored for a subscription, DAT_FRQ_START when none was made.
DAT_FRQ stored_rate(DAT_ID id);

}  // namespace qz::gnss
