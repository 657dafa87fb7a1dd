/*
 * Turns a cloud into a coloured height picture seen from above. The extent of the finite points
 * fixes the picture's size and cell edge, and binning then reduces the cloud to a highest point
 * and a count per cell. Colours come from the heights between two percentiles, opacity from the
 * counts. Painting has to come first, because grid lines and shading only darken pixels whose
 * alpha is already above zero.
 */
#include "libs/trajmap/mapping/elevation_thumbnail.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgcodecs.hpp>
#include <vector>

namespace {

// Lower than any finite height, so the first point of a cell replaces it through a plain maximum.
constexpr float kNoHeight = -std::numeric_limits<float>::infinity();
// Keeps the division by the height range valid when all cells are equally high.
constexpr double kMinHeightRange = 1e-6;
constexpr double kGridLineBrightness = 0.6;
// The index of the alpha channel, and also the number of colour channels before it.
constexpr int kAlpha = 3;

struct Layout {
  int columns;
  int rows;
  double cell;
};

// Row 0 is the northernmost.
struct HeightGrid {
  cv::Mat1f highest;
  cv::Mat1w counts;
};

bool isFinite(const PointXYZIRTRGB& point) { return point.getVector3fMap().allFinite(); }

Eigen::AlignedBox2d extentOf(const SLAM::ColorCloud& cloud) {
  Eigen::AlignedBox2d extent;
  for (const PointXYZIRTRGB& point : cloud) {
    if (isFinite(point)) extent.extend(Eigen::Vector2d(point.x, point.y));
  }
  return extent;
}

Layout layoutFor(const Eigen::Array2d& size, const ElevationRenderOptions& options) {
  const double maxSide = std::max(options.maxImageSide, 1);
  // Without a cell size the longer side decides: 50 m by 20 m with a limit of 1000 gives cells of
  // 0.05 m and 1000 by 400 pixels.
  double cell = options.cellSize > 0 ? options.cellSize : size.maxCoeff() / maxSide;
  Eigen::Array2d cells = (size / cell).ceil();
  // A requested cell size that makes the picture too large is coarsened, with the proportions
  // kept. 300 m by 150 m at 0.1 m would be 3000 by 1500 pixels; a limit of 1000 turns that into
  // 1000 by 500 with cells of 0.3 m.
  if (const double longer = cells.maxCoeff(); options.cellSize > 0 && longer > maxSide) {
    cells = (cells * maxSide / longer).floor();
    cell *= longer / maxSide;
  }
  // A very narrow cloud still gets one pixel across, and a quotient that rounding pushed just
  // above the limit is brought back to it.
  const Eigen::Array2i whole = cells.max(1).min(maxSide).cast<int>();
  return {whole.x(), whole.y(), cell};
}

HeightGrid bin(const SLAM::ColorCloud& cloud, const Eigen::Vector2d& corner, const Layout& layout) {
  HeightGrid grid{cv::Mat1f(layout.rows, layout.columns, kNoHeight),
                  cv::Mat1w::zeros(layout.rows, layout.columns)};
  for (const PointXYZIRTRGB& point : cloud) {
    if (!isFinite(point)) continue;
    // The corner is the minimum of the same points, so the offsets are not negative and truncation
    // equals rounding down.
    const int column = static_cast<int>((point.x - corner.x()) / layout.cell);
    // Rows count downwards while y grows northwards: with 500 rows, the smallest y goes to row
    // 499.
    const int row = layout.rows - 1 - static_cast<int>((point.y - corner.y()) / layout.cell);
    // A point on the upper border can fall one cell past the last, outside the matrices. The other
    // two sides need no check.
    if (column >= layout.columns || row < 0) continue;
    grid.highest(row, column) = std::max(grid.highest(row, column), point.z);
    // The count stops at 65535 instead of wrapping to 0, which would make a full cell look empty.
    grid.counts(row, column) = cv::saturate_cast<std::uint16_t>(grid.counts(row, column) + 1);
  }
  return grid;
}

std::vector<float> sortedHeights(const cv::Mat1f& highest) {
  std::vector<float> heights;
  std::copy_if(highest.begin(), highest.end(), std::back_inserter(heights),
               [](float height) { return height != kNoHeight; });
  std::ranges::sort(heights);
  return heights;
}

double percentile(const std::vector<float>& sorted, double percent) {
  // The list must not be empty, or size() - 1 would wrap around. For 5 heights, 30 percent gives
  // position 1.2, a fifth of the way from the second height to the third.
  const double position = (sorted.size() - 1) * std::clamp(percent, 0.0, 100.0) / 100;
  const auto below = static_cast<std::size_t>(position);
  // At 100 percent there is no next element, so the upper index stays at the last one.
  return std::lerp(sorted[below], sorted[std::min(below + 1, sorted.size() - 1)], position - below);
}

std::uint8_t toByte(double share) {
  // Adding 0.5 before the cast rounds to the nearest value: 0.5 gives 127.5 and then 128.
  return static_cast<std::uint8_t>(std::clamp(share, 0.0, 1.0) * 255 + 0.5);
}

// Dark blue at 0 and below, dark red at 1 and above.
cv::Vec4b rampColor(double level, std::uint8_t alpha) {
  const double position = 4 * std::clamp(level, 0.0, 1.0);
  // Each channel is a ramp around its peak, full within half a unit and zero from 1.5 units away.
  // Level 0.5 is position 2, which gives blue 128, green 255 and red 128.
  const auto channel = [position](double peak) { return toByte(1.5 - std::abs(position - peak)); };
  return {channel(1), channel(2), channel(3), alpha};
}

std::uint8_t alphaAt(double density, const ElevationRenderOptions& options) {
  if (!options.modulateAlpha || !options.alphaByDensity) return toByte(options.baseAlpha);
  const double gamma = std::clamp(options.densityGamma, 0.2F, 2.0F);
  // The thinnest cells keep at least a fifth of the base alpha. A density of 0.25 with gamma 0.5
  // and base 0.9 gives 0.6 * 0.9 = 0.54, stored as 138.
  return toByte((0.2 + 0.8 * std::pow(density, gamma)) * options.baseAlpha);
}

void paint(const HeightGrid& grid, const std::vector<float>& heights,
           const ElevationRenderOptions& options, cv::Mat4b& image) {
  const double low = percentile(heights, options.lowPercentile);
  const double range = std::max(percentile(heights, options.highPercentile) - low, kMinHeightRange);
  // At least 1, since the caller paints only when some cell has a height.
  const double densest = *std::max_element(grid.counts.begin(), grid.counts.end());
  for (int row = 0; row < image.rows; ++row) {
    for (int column = 0; column < image.cols; ++column) {
      if (const int count = grid.counts(row, column); count > 0) {
        image(row, column) =
            rampColor((grid.highest(row, column) - low) / range, alphaAt(count / densest, options));
      }
    }
  }
}

void darken(cv::Vec4b& pixel, double factor, double rounding) {
  if (pixel[kAlpha] == 0) return;
  for (int i = 0; i < kAlpha; ++i) {
    // Rounding 0 cuts the fraction off and 0.5 rounds to nearest: 101 * 0.6 = 60.6 becomes 60 or
    // 61.
    pixel[i] = cv::saturate_cast<std::uint8_t>(std::floor(pixel[i] * factor + rounding));
  }
}

void drawGridLines(int step, cv::Mat4b& image) {
  // The line is passed by value, but a matrix header shares its pixels, so the picture itself
  // changes. Where two lines cross, a pixel is darkened twice, for instance from 200 to 120 to 72.
  const auto draw = [](cv::Mat4b line) {
    for (cv::Vec4b& pixel : line) darken(pixel, kGridLineBrightness, 0);
  };
  // The step must be at least 1, which the caller checks; with 0 the loop would not end.
  for (int row = 0; row < image.rows; row += step) draw(image.row(row));
  for (int column = 0; column < image.cols; column += step) draw(image.col(column));
}

// Beyond the border the nearest cell's; for an empty cell that of its first neighbour with one.
float heightNear(const cv::Mat1f& highest, int row, int column) {
  row = std::clamp(row, 0, highest.rows - 1);
  column = std::clamp(column, 0, highest.cols - 1);
  if (highest(row, column) != kNoHeight) return highest(row, column);
  for (int r = std::max(row - 1, 0); r <= std::min(row + 1, highest.rows - 1); ++r) {
    for (int c = std::max(column - 1, 0); c <= std::min(column + 1, highest.cols - 1); ++c) {
      if (highest(r, c) != kNoHeight) return highest(r, c);
    }
  }
  return kNoHeight;
}

// Every neighbour of a drawn cell has a height near it, if only that cell's own.
void shade(const cv::Mat1f& highest, double cell, const ElevationRenderOptions& options,
           cv::Mat4b& image) {
  // x points right and y down the picture, so the light comes from the bottom right. The lower
  // limit avoids a division by zero.
  const Eigen::Vector3d light =
      Eigen::Vector3d(1, 1, 1 / std::max(options.zFactor, 1e-6F)).normalized();
  for (int row = 0; row < image.rows; ++row) {
    for (int column = 0; column < image.cols; ++column) {
      if (image(row, column)[kAlpha] == 0) continue;
      // The height difference across two cells, divided by their distance: 0.2 m over cells of 0.1
      // m is a slope of 1.
      const auto slope = [&](int down, int right) {
        return (heightNear(highest, row + down, column + right) -
                heightNear(highest, row - down, column - right)) /
               (2 * cell);
      };
      const double lit = Eigen::Vector3d(-slope(0, 1), -slope(1, 0), 1).normalized().dot(light);
      // With the default options flat ground has lit = 0.577 and keeps about 95 percent of its
      // brightness. A slope facing away from the light keeps 88 percent.
      darken(image(row, column), 1 - options.hillshadeStrength * (1 - std::max(0.0, lit)), 0.5);
    }
  }
}

}  // namespace

cv::Mat MakeElevationThumbnailRGBA(const SLAM::ColorCloud& cloud,
                                   const ElevationRenderOptions& options, const std::string& path,
                                   ElevationThumbnailMeta* meta) {
  const Eigen::AlignedBox2d extent = extentOf(cloud);
  if (extent.isEmpty() || extent.sizes().minCoeff() <= 0) return {};
  const Eigen::Vector2d corner = extent.min();
  const Layout layout = layoutFor(extent.sizes(), options);
  const HeightGrid grid = bin(cloud, corner, layout);

  cv::Mat4b image = cv::Mat4b::zeros(layout.rows, layout.columns);
  const std::vector<float> heights = sortedHeights(grid.highest);
  // The percentiles need at least one height, so the picture stays fully transparent here.
  if (heights.empty()) return image;
  paint(grid, heights, options, image);
  if (options.drawGrid && options.gridStep >= 1) drawGridLines(options.gridStep, image);
  if (options.hillshade) shade(grid.highest, layout.cell, options, image);

  if (meta) {
    *meta = {corner.x(), corner.y(), corner.x() + layout.columns * layout.cell,
             corner.y() + layout.rows * layout.cell, layout.cell};
  }
  if (!path.empty()) cv::imwrite(path, image);
  return image;
}
