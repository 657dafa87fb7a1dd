#pragma once

// A country lookup from outlines, beside the geofence. The service does not use it.

#include <span>

#include "services/qz_ux/settings/product_data.h"

namespace qz::ux {

enum class Containment { kInside, kOnBorder, kOutside };

Containment check_inside(const Outline& outline, double longitude, double latitude);

// The small country index, 2 to 20, of the first outline that the point lies inside; else 1. The
// outlines are, in this order: Hong Kong, Macao, Taiwan, China, Albania, Bosnia and Herzegovina,
// Bangladesh, Bolivia, Guyana, Indonesia, Nigeria, Pakistan, Tanzania, Iran, North Korea, Syria,
// Japan, India and two for Russia.
int check_country_from_coordinate(std::span<const Outline> outlines, double longitude,
                                  double latitude);

// The channel for such an index; -1 for a number that is none.
int ux_select_wifi_channel_by_country(int country_index);

}  // namespace qz::ux
