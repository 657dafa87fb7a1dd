#include "framework/util/clock.h"

#include <atomic>
#include <ctime>

namespace qz {
namespace {

std::atomic<int> g_leap_seconds = kDefaultLeapSeconds;

std::tm break_down(std::time_t seconds, std::tm* (*convert)(const std::time_t*, std::tm*)) {
  std::tm fields{};
  convert(&seconds, &fields);
  return fields;
}

std::string format_time(const char* pattern, const std::tm& fields) {
  char text[128];
  return {text, std::strftime(text, sizeof text, pattern, &fields)};
}

CalendarTime to_calendar(const std::tm& fields, std::uint32_t sub_second) {
  const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
  return {.year = static_cast<std::uint16_t>(fields.tm_year + 1900),
          .month = byte(fields.tm_mon + 1),
          .day = byte(fields.tm_mday),
          .hour = byte(fields.tm_hour),
          .minute = byte(fields.tm_min),
          .second = byte(fields.tm_sec),
          .sub_second = sub_second};
}

}  // namespace

std::chrono::nanoseconds raw_monotonic_time() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::uint64_t get_local_time_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(raw_monotonic_time()).count();
}

void leap_time_set(int leap_seconds) { g_leap_seconds = leap_seconds; }

std::int64_t gpstime_to_unix(const GpsTime& time) {
  return time.week * kSecondsPerWeek + time.second - g_leap_seconds + kGpsEpochUnixSeconds;
}

CalendarTime gpstime_to_utctime(const GpsTime& time) {
  return to_calendar(break_down(gpstime_to_unix(time), localtime_r), time.sub_second);
}

CalendarTime unix_to_utc(std::int64_t unix_seconds) {
  return to_calendar(break_down(unix_seconds, gmtime_r), 0);
}

std::string format_local_time(const char* pattern, std::int64_t unix_seconds) {
  return format_time(pattern, break_down(unix_seconds, localtime_r));
}

std::string format_utc_time(const char* pattern, std::int64_t unix_seconds) {
  return format_time(pattern, break_down(unix_seconds, gmtime_r));
}

}  // namespace qz
