#include "services/qz_ux/status/country_outline.h"

#include <cmath>

#include "framework/log/log.h"

namespace qz::ux {
namespace {

constexpr int code_indexs_2_country_index[] = {18, 19, 20, 2,  3,  4,  5,  6,  7,  8,
                                               9,  10, 11, 12, 13, 14, 16, 17, 15, 15};
constexpr int kElsewhere = 1;

}  // namespace

// The even-odd rule, with a ray that runs east from the point.
Containment check_inside(const Outline& outline, double longitude, double latitude) {
  constexpr double kToleranceDeg = 1e-6;
  const auto near = [](double a, double b) { return std::abs(a - b) < kToleranceDeg; };
  if (outline.size() < 2) return Containment::kOutside;

  bool inside = false;
  const std::size_t corners = outline.size() - 1;
  for (std::size_t i = 0, previous = corners - 1; i < corners; previous = i++) {
    const auto [x0, y0] = outline[previous];
    const auto [x1, y1] = outline[i];
    if (near(x1, longitude) && near(y1, latitude)) return Containment::kOnBorder;
    if ((y0 < latitude) == (y1 < latitude)) continue;
    const double crossing = x0 + (latitude - y0) * (x1 - x0) / (y1 - y0);
    if (near(crossing, longitude)) return Containment::kOnBorder;
    if (longitude < crossing) inside = !inside;
  }
  return inside ? Containment::kInside : Containment::kOutside;
}

int check_country_from_coordinate(std::span<const Outline> outlines, double longitude,
                                  double latitude) {
  for (std::size_t i = 0; i < outlines.size() && i < std::size(code_indexs_2_country_index); ++i) {
    if (check_inside(outlines[i], longitude, latitude) == Containment::kInside) {
      return code_indexs_2_country_index[i];
    }
  }
  return kElsewhere;
}

int ux_select_wifi_channel_by_country(int country_index) {
  int channel = country_index >= 3 && country_index <= 14 ? 149 : 36;
  if (country_index < 1 || country_index > 20) channel = -1;
  QZ_LOG_INFO("country index:%d, wifi channel:%d", country_index, channel);
  return channel;
}

}  // namespace qz::ux
