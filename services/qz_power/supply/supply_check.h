#pragma once

// For boards with a battery gauge on I2C and a boost converter. The service calls none of this.

#include <cstdint>
#include <functional>
#include <optional>

namespace qz {

struct GaugeInfo {
  std::uint8_t level = 0;  // per cent
  std::uint16_t voltage = 0;
  std::int16_t current = 0;
};

// The hardware that the check reads; by default the board's.
struct SupplySensors {
  SupplySensors();

  std::function<std::optional<std::uint8_t>(std::uint8_t reg)> gauge_register;
  std::function<std::uint32_t()> input_millivolts;
};

// Nothing when there is no battery.
std::optional<GaugeInfo> battery_infoRead(const SupplySensors& sensors = {});

// Whether there is a battery, or else enough voltage at the power input.
bool power_check(const SupplySensors& sensors = {});

// The start-up check; calls `shut_down_now` when it fails.
void pwr_change_init(const std::function<void()>& shut_down_now);

std::optional<bool> power_readboostValue();
void power_boostEnable();
void power_boostDisable();

}  // namespace qz
