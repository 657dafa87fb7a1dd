/*
 * Tells seconds from milliseconds by size alone: the two accepted ranges do not overlap, so a
 * number fits one of them at most. NaN fails each comparison and gives nothing.
 */
#include "services/qz_nav/service/host_time.h"

#include "services/qz_nav/mcu/mcu_health.h"

namespace qz::nav {
namespace {

constexpr double kEarliestS = kEarliestValidUnixTime;
constexpr double kLatestS = 4102444799;

}  // namespace

std::optional<double> nav_host_utc_time_unix_s_get(double host_time) {
  if (host_time >= kEarliestS && host_time <= kLatestS) return host_time;
  // The extra 999 admits the whole last second, so 4102444799999 becomes 4102444799.999.
  if (host_time >= kEarliestS * 1000 && host_time <= kLatestS * 1000 + 999) return host_time / 1000;
  return std::nullopt;
}

std::optional<CalendarTime> nav_host_utc_time_struct_make(double host_time) {
  const auto seconds = nav_host_utc_time_unix_s_get(host_time);
  if (!seconds) return std::nullopt;
  return unix_to_utc(static_cast<std::int64_t>(*seconds));
}

}  // namespace qz::nav
