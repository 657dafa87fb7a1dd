#include "services/qz_power/supply/supply_check.h"

#include <thread>

#include "framework/hal/adc/adc.h"
#include "framework/hal/gpio/gpio.h"
#include "framework/hal/i2c/i2c.h"
#include "framework/log/log.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

// A board's owner fills in the channels and dividers; until then they read 0 mV.
constexpr AdcInfo adc_info_15v{}, adc_info_cap{}, adc_info_powerin{};

constexpr const char* kGaugeBus = "/dev/i2c-8";
constexpr std::uint8_t kGaugeAddress = 11;
constexpr std::uint8_t kPresentRegister = 0, kVoltageRegister = 9, kCurrentRegister = 10,
                       kLevelRegister = 13;
constexpr int kLevelAttempts = 4;

constexpr int kSamples = 10;
constexpr auto kSampleInterval = 20ms;
constexpr std::uint32_t kMinInputMv = 8500;
constexpr const char* kBoostLine = "Vcc_Power";

bool battery_present(const SupplySensors& sensors) {
  const auto present = sensors.gauge_register(kPresentRegister);
  if (present == 0) QZ_LOG_INFO("POWER_SUPPLY_PRESENT = %d", *present);
  return present.value_or(0) != 0;
}

}  // namespace

SupplySensors::SupplySensors()
    : gauge_register(std::bind_front(hal_get_i2c_register, kGaugeBus, kGaugeAddress)),
      input_millivolts([] { return hal_adc_get(adc_info_powerin).value_or(0); }) {}

std::optional<GaugeInfo> battery_infoRead(const SupplySensors& sensors) {
  // A level of 0 is often a gauge that is still starting.
  std::optional<std::uint8_t> level = 0;
  for (int attempt = 0; attempt < kLevelAttempts && level == 0; ++attempt) {
    if (!battery_present(sensors)) return std::nullopt;
    level = sensors.gauge_register(kLevelRegister);
  }
  const auto current = sensors.gauge_register(kCurrentRegister);
  const auto voltage = sensors.gauge_register(kVoltageRegister);
  if (level && current && voltage) return GaugeInfo{*level, *voltage, *current};
  QZ_LOG_ERROR("Unable to get register!");
  return std::nullopt;
}

bool power_check(const SupplySensors& sensors) {
  for (int attempt = 0; attempt < kSamples; ++attempt) {
    if (const auto gauge = battery_infoRead(sensors)) {
      QZ_LOG_INFO("detect the battery,level:%d%%", gauge->level);
      return true;
    }
    std::this_thread::sleep_for(kSampleInterval);
  }
  QZ_LOG_INFO("the battery is not detected.");

  std::uint32_t sum = 0;
  for (int index = 1; index <= kSamples; ++index) {
    const std::uint32_t millivolts = sensors.input_millivolts();
    QZ_LOG_INFO("index:%d, power in vol:%umv", index, millivolts);
    sum += millivolts;
    std::this_thread::sleep_for(kSampleInterval);
  }
  QZ_LOG_INFO("powerInpVolAverage:%umv", sum / kSamples);
  if (sum / kSamples >= kMinInputMv) return true;
  QZ_LOG_ERROR("the system is experiencing a power supply abnormality.");
  return false;
}

void pwr_change_init(const std::function<void()>& shut_down_now) {
  for (const AdcInfo& info : {adc_info_15v, adc_info_cap, adc_info_powerin}) hal_adc_get(info);
  std::this_thread::sleep_for(50ms);
  if (power_check()) return;
  QZ_LOG_ERROR("power error,auto shutdown...");
  shut_down_now();
}

std::optional<bool> power_readboostValue() { return hal_gpio_get(kBoostLine); }
void power_boostEnable() { hal_gpio_set(kBoostLine, true); }
void power_boostDisable() { hal_gpio_set(kBoostLine, false); }

}  // namespace qz
