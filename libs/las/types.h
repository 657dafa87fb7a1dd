// Uncompressed ASPRS LAS 1.2, point formats 0 to 3.
#pragma once

#include <array>
#include <cstdint>

namespace las {

using Vector = std::array<double, 3>;

// What a format lacks is not written, and reads as 0.
struct Point {
  Vector position{};
  double time = 0;
  std::uint16_t intensity = 0;
  std::uint16_t source_id = 0;
  std::array<std::uint16_t, 3> rgb{};
};

struct Format {
  bool has_time = true;
  bool has_color = true;
};

struct Header {
  Format format;
  std::uint32_t point_count = 0;
  Vector scale{0.001, 0.001, 0.001};
  Vector offset{};
  Vector min{};
  Vector max{};
};

}  // namespace las
