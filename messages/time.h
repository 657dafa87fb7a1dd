// How the services come to share one time.
#pragma once

#include "messages/record.h"

namespace qz {

enum SyncState : std::uint32_t { SYNC_TIME_SYNC = 0, SYNC_STABLE_ING = 1, SYNC_STABLED = 2 };

constexpr const char* sync_state_name(SyncState state) {
  constexpr const char* strSyncMachine[] = {"SYNC_TIME_SYNC", "SYNC_STABLE_ING", "SYNC_STABLED"};
  return state <= SYNC_STABLED ? strSyncMachine[state] : "UNKNOWN";
}

// While the state is SYNC_STABLED, the raw monotonic time t is the UTC time
// unixtime + (t - ppsTimeLocal) * secondCoe.
struct SYNC_PPS_INFO_STRUCT {
  std::int32_t unixtime{};  // the second that the last pulse marks
  std::uint8_t reserved0[4]{};
  double ppsTimeLocal{};  // that pulse on the raw monotonic clock, seconds
  double secondCoe{};     // true seconds per local second
  SyncState syncState{};
  std::uint8_t reserved1[4]{};
};
QZ_RECORD_SIZE(SYNC_PPS_INFO_STRUCT, 32);
QZ_FIELD_AT(SYNC_PPS_INFO_STRUCT, ppsTimeLocal, 8);
QZ_FIELD_AT(SYNC_PPS_INFO_STRUCT, syncState, 24);

// The navigation service asks before it moves the microcontroller from its free-running time to
// GNSS time, and says when it has.
enum class McuConfigRequest : std::uint8_t { kAsk = 0, kDone = 1 };

inline constexpr std::uint32_t kMcuConfigTimedType = 2;

struct MCU_CONFIG_STRUCT {
  std::uint32_t item{};
  std::uint32_t value{};
};
QZ_RECORD_SIZE(MCU_CONFIG_STRUCT, 8);

// The app sees these numbers.
enum class HostTimeResult : std::uint8_t {
  kApplied = 0,
  kInvalid = 1,
  kDeviceHasGnss = 2,
  kBusy = 3,  // another request is pending, or the microcontroller is not configured yet
  kSendFailed = 4,
  kTimeout = 5,
  kRefused = 6,
  kClockFailed = 7,
};

struct HOST_UTC_TIME_ACK_STRUCT {
  double utc_time{};  // the request, echoed
  HostTimeResult result{};
  std::uint8_t reserved[7]{};
};
QZ_RECORD_SIZE(HOST_UTC_TIME_ACK_STRUCT, 16);
QZ_FIELD_AT(HOST_UTC_TIME_ACK_STRUCT, result, 8);

}  // namespace qz
