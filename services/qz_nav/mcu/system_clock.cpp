#include "services/qz_nav/mcu/system_clock.h"

#include "framework/util/process.h"
#include "framework/util/text.h"

namespace qz::nav {

std::string to_text(const CalendarTime& time) {
  return format("%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
}

int set_system_clock(const CalendarTime& time, TimeZone zone) {
  if (zone == TimeZone::kUtc) return run_program({"date", "-u", "-s", to_text(time)}).exit_code;
  return run_program({"date", "-s", to_text(time)}).exit_code;
}

}  // namespace qz::nav
