#include "framework/hal/adc/adc.h"

#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz {
namespace {

constexpr std::uint32_t kLastChannel = 8;

template <typename Number>
std::optional<Number> read_node(const std::string& name) {
  return parse_number<Number>(
      trim(read_file("/sys/bus/iio/devices/iio:device0/" + name).value_or("")));
}

}  // namespace

std::optional<int> hal_adc_get_raw(std::uint32_t channel) {
  if (channel > kLastChannel) return std::nullopt;
  return read_node<int>(format("in_voltage%u_raw", channel));
}

std::optional<std::uint32_t> hal_adc_get(const AdcInfo& info) {
  const auto raw = hal_adc_get_raw(info.channel);
  const auto millivolts_per_step = read_node<float>("in_voltage_scale");
  if (!raw || !millivolts_per_step) return std::nullopt;
  if (info.low_resistance == 0) return 0;
  const float product = *raw * *millivolts_per_step * (info.low_resistance + info.high_resistance);
  return static_cast<std::int64_t>(product) / info.low_resistance;
}

}  // namespace qz
