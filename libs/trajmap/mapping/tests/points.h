// Points for the map tools' tests.
#pragma once

#include <trajmap/point_types.h>

namespace test {

// A point at (x, y, z) with every other field at its default.
inline PointXYZIRTRGB at(double x, double y, double z) {
  PointXYZIRTRGB p;
  p.x = static_cast<float>(x);
  p.y = static_cast<float>(y);
  p.z = static_cast<float>(z);
  return p;
}

}  // namespace test
