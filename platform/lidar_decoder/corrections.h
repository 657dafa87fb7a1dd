// The lidar's two correction files (docs/lidar.md).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hld {

struct ChannelCorrection {
  double elevation_deg = 0;
  double azimuth_offset_deg = 0;
  double firing_delay_us = 0;
};

// Indexed by ring, which is the channel's number in the files less one.
using Corrections = std::vector<ChannelCorrection>;

// Nothing unless the text lists the channels 1 to n in order.
std::optional<Corrections> parse_angle_correction(std::string_view text);
std::string format_angle_correction(const Corrections& corrections);

// Adds the firing delays. False, changing nothing, unless the text lists the same channels.
[[nodiscard]] bool parse_firetime_correction(std::string_view text, Corrections& corrections);

}  // namespace hld
