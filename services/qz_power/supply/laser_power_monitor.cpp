/*
 * Samples one ADC channel every 10 ms on a detached thread and logs a warning for each sample at
 * or below the limit; failed reads are skipped.
 */
#include "services/qz_power/supply/laser_power_monitor.h"

#include "framework/hal/adc/adc.h"
#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz {
namespace {

constexpr std::uint32_t kChannel = 4;
constexpr long kFullScaleMv = 19800, kFullScaleRaw = 4095;
constexpr long kLowMv = 9999;
constexpr std::chrono::milliseconds kSampleInterval(10);

[[noreturn]] void laser_power_monitor_thread() {
  for (;;) {
    if (const auto raw = hal_adc_get_raw(kChannel)) {
      // Multiplying before dividing keeps the precision. Raw 2068 gives 9999 mV, which still
      // warns, and 2069 gives 10003 mV, which does not.
      const long millivolts = *raw * kFullScaleMv / kFullScaleRaw;
      if (millivolts <= kLowMv) QZ_LOG_WARN("laser power = %ldmV", millivolts);
    }
    std::this_thread::sleep_for(kSampleInterval);
  }
}

}  // namespace

Result laser_power_monitor_init() {
  if (!start_detached_thread("laserPower", laser_power_monitor_thread)) {
    QZ_LOG_ERROR("laser power monitor thread create failure");
    return kErrFailed;
  }
  QZ_LOG_INFO("laser power monitor thread create success");
  return kOk;
}

}  // namespace qz
