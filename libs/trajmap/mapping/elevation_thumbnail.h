#pragma once

#include <trajmap/point_types.h>

#include <opencv2/core/mat.hpp>
#include <string>

struct ElevationRenderOptions {
  int maxImageSide = 1024;
  float cellSize = -1;  // metres; unless positive, the longer side gets `maxImageSide` pixels
  // The cell heights at the two ends of the colour ramp.
  float lowPercentile = 1;
  float highPercentile = 99;
  bool modulateAlpha = true;  // with `alphaByDensity`, sparse cells are fainter
  float baseAlpha = 0.9F;
  bool alphaByDensity = true;
  float densityGamma = 0.5F;
  bool drawGrid = true;
  int gridStep = 4;  // pixels; below 1 there is no grid
  bool hillshade = true;
  float zFactor = 1;  // a larger one lowers the light
  float hillshadeStrength = 0.12F;
};

// What the picture covers, in map coordinates.
struct ElevationThumbnailMeta {
  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;
  double cellSize = 0;
};

// A top view in blue, green, red and alpha, with north up. Each pixel shows its highest point, from
// blue (low) to red (high), and is transparent without one. It is also written to the path, unless
// that is empty; `meta` may be null. A cloud that spans no area gives no picture and no file.
cv::Mat MakeElevationThumbnailRGBA(const SLAM::ColorCloud& cloud,
                                   const ElevationRenderOptions& options, const std::string& path,
                                   ElevationThumbnailMeta* meta);
