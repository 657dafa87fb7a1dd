#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/util/bytes.h"

namespace qz {

enum AppId : std::int32_t {
  SAL_NO_APP_ID,
  QZ_SYS_ID,
  QZ_CORE_ID,
  QZ_UX_ID,
  QZ_SLAM_ID,
  QZ_CAMERA_ID,
  QZ_NAV_ID,
  QZ_POWER_ID,
  QZ_MONITOR_ID,
  QZ_UPLOAD_ID,
};

inline constexpr std::array<std::string_view, 10> App_Names = {
    "SAL_NO_APP_ID", "QZ_SYS_ID", "QZ_CORE_ID",  "QZ_UX_ID",      "QZ_SLAM_ID",
    "QZ_CAMERA_ID",  "QZ_NAV_ID", "QZ_POWER_ID", "QZ_MONITOR_ID", "QZ_UPLOAD_ID"};

inline constexpr std::int32_t kMaxEventId = 9999;
constexpr bool is_event_id(std::int32_t id) { return id >= 1 && id <= kMaxEventId; }

// The header of every bus message. On a channel the payload follows it and `data` is null; in a
// handler `data` is valid until the handler returns.
struct qz_platform_sal_message {
  std::int64_t time_stamp = 0;  // seconds of the raw monotonic clock
  std::uint64_t data_size = 0;
  const std::uint8_t* data = nullptr;
  std::int32_t event_id = 0;
  std::int32_t event_argument = 0;
  std::uint16_t sender_app = 0;
  std::uint16_t sender_thread = 0;
  std::int32_t receiver_thread = 0;
  std::uint16_t milliseconds = 0;
  std::array<std::uint8_t, 6> reserved{};

  ByteView payload() const { return {data, data_size}; }

  // A copy of the record at the start of the payload; nothing when the payload is too short.
  template <typename Record>
  std::optional<Record> as() const {
    return record_from<Record>(payload());
  }
};
static_assert(sizeof(qz_platform_sal_message) == 48);
static_assert(offsetof(qz_platform_sal_message, data_size) == 8);
static_assert(offsetof(qz_platform_sal_message, data) == 16);
static_assert(offsetof(qz_platform_sal_message, event_id) == 24);
static_assert(offsetof(qz_platform_sal_message, receiver_thread) == 36);
static_assert(offsetof(qz_platform_sal_message, milliseconds) == 40);

// A header stamped with the present time.
qz_platform_sal_message make_message_header(std::int32_t event_id, std::size_t data_size);

}  // namespace qz
