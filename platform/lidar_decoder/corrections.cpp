/*
 * Reads the two correction tables from comma-separated text and writes the angle table back. Both
 * parsers share parse_table, which checks the whole text before they use a row. The angles come
 * first, since they fix the number of channels that the firing delays must then match.
 */
#include "platform/lidar_decoder/corrections.h"

#include <cmath>

#include "framework/util/text.h"
#include "platform/lidar_decoder/data_packet.h"

namespace hld {
namespace {

using Row = std::vector<double>;

// The values after each channel's number. Empty when anything below the heading is wrong.
std::vector<Row> parse_table(std::string_view text, std::size_t values_per_channel) {
  std::vector<Row> rows;
  const std::vector<std::string_view> lines = qz::split(qz::trim(text), '\n');
  for (std::size_t channel = 1; channel < lines.size(); ++channel) {
    const std::vector<std::string_view> fields = qz::split(lines[channel], ',');
    // The limit keeps each ring a valid index into a packet's returns.
    if (channel > kMaxChannels || fields.size() != 1 + values_per_channel ||
        qz::parse_number<std::size_t>(qz::trim(fields[0])) != channel) {
      return {};
    }
    Row& row = rows.emplace_back();
    for (const std::string_view field : std::span(fields).subspan(1)) {
      const std::optional<double> value = qz::parse_number<double>(qz::trim(field));
      if (!value || !std::isfinite(*value)) return {};
      row.push_back(*value);
    }
  }
  return rows;
}

}  // namespace

std::optional<Corrections> parse_angle_correction(std::string_view text) {
  Corrections corrections;
  for (const Row& row : parse_table(text, 2)) corrections.push_back({row[0], row[1]});
  return corrections.empty() ? std::nullopt : std::optional(corrections);
}

std::string format_angle_correction(const Corrections& corrections) {
  std::string text = "channel,elevation_deg,azimuth_offset_deg\n";
  for (std::size_t ring = 0; ring < corrections.size(); ++ring) {
    text += qz::format("%zu,%.5f,%.5f\n", ring + 1, corrections[ring].elevation_deg,
                       corrections[ring].azimuth_offset_deg);
  }
  return text;
}

bool parse_firetime_correction(std::string_view text, Corrections& corrections) {
  const std::vector<Row> rows = parse_table(text, 1);
  // parse_table has enforced the numbers 1 to n, so equal sizes mean the same channels. Checking
  // before the loop keeps a refused table from changing some of the delays.
  if (rows.size() != corrections.size()) return false;
  for (std::size_t ring = 0; ring < rows.size(); ++ring) {
    corrections[ring].firing_delay_us = rows[ring][0];
  }
  return true;
}

}  // namespace hld
