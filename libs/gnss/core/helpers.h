// The bit reader, inner product and geodetic conversion under the names the drivers use.
#pragma once

#include <cstdint>

#include "libs/gnss/common/basics.h"

namespace qz::gnss {

inline std::uint32_t gnss_getbitu(const unsigned char* buff, int pos, int len) {
  return getbitu(buff, pos, len);
}
inline double gnss_dot(const double* a, const double* b, int n) { return dot(a, b, n); }
inline void gnss_ecef2pos(const double* r, double* pos) { ecef2pos(r, pos); }

}  // namespace qz::gnss
