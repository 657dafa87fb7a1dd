#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qz {

inline constexpr std::int64_t kGpsEpochUnixSeconds = 315964800;
inline constexpr std::int64_t kSecondsPerWeek = 604800;
inline constexpr int kDefaultLeapSeconds = 18;

// CLOCK_MONOTONIC_RAW, which neither setting nor slewing the clock disturbs.
std::chrono::nanoseconds raw_monotonic_time();
std::uint64_t get_local_time_ms();

// The system clock, in seconds since 1970.
inline double unix_time_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct GpsTime {
  std::uint16_t week = 0;
  std::uint32_t second = 0;  // of the week
  std::uint32_t sub_second = 0;
};

struct CalendarTime {
  std::uint16_t year = 0;
  std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t sub_second = 0;
};

// The leap seconds that the two conversions subtract, for the whole process; 18 until it is set.
void leap_time_set(int leap_seconds);

std::int64_t gpstime_to_unix(const GpsTime& time);

// Broken down in the local time zone, as `date -s` reads it.
CalendarTime gpstime_to_utctime(const GpsTime& time);

CalendarTime unix_to_utc(std::int64_t unix_seconds);

// strftime of a Unix time.
std::string format_local_time(const char* pattern, std::int64_t unix_seconds);
std::string format_utc_time(const char* pattern, std::int64_t unix_seconds);

}  // namespace qz
