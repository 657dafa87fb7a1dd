/*
 * Turns point clouds into a coloured height picture seen from above. Pushed frames are thinned
 * into cloud_, which rendering leaves untouched, so more frames can follow and be rendered again.
 * Rendering first reduces a cloud to a matrix of whole decimetres (row from y, column from x) with
 * a low and a high bound, then maps the matrix to colours, dilates it and writes the file. An
 * entry of 0 means no height in both steps, and a matrix left at 0 x 0 by an empty cloud means no
 * file.
 */
#include "libs/trajmap/mapping/thumbnail_generation.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

// Five ramps of 1000 steps, plus one entry for the end of the last ramp.
constexpr int kColours = 5001;
constexpr int kMinimumPoints = 5;

// Blue, cyan, green, yellow, red, magenta; blue-green-red order.
std::vector<cv::Vec3b> colourTable() {
  std::vector<cv::Vec3b> table(kColours);
  for (int i = 0; i < kColours; ++i) {
    // Dividing by 5001 puts a ramp's end in that ramp and not in the next: i = 1000 gives d = 0
    // and t = 1, full cyan, and i = 1001 gives d = 1. So t stays within 0 to 1 and the channels
    // within 0 to 255.
    const int d = static_cast<int>(static_cast<double>(i) / kColours * 5);
    const double t = (i - 1000.0 * d) / 1000.0;
    const auto up = static_cast<std::uint8_t>(static_cast<int>(255 * t));
    const auto down = static_cast<std::uint8_t>(static_cast<int>(255 * (1 - t)));
    switch (d) {
      case 0:
        table[i] = {255, up, 0};
        break;
      case 1:
        table[i] = {down, 255, 0};
        break;
      case 2:
        table[i] = {0, 255, up};
        break;
      case 3:
        table[i] = {0, down, 255};
        break;
      default:
        table[i] = {up, 0, 255};
        break;
    }
  }
  return table;
}

// The value at index share * size, cut to a whole number, without a full sort. It reorders
// `values`, which must not be empty, and share must be below 1, or the index would reach the end.
int rank(std::vector<int>& values, double share) {
  const auto at =
      values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size()));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace

void ThumbnailGeneration::pushPointCloud(SLAM::ColorCloud& frame) {
  SLAM::ColorCloud kept;
  // Each frame is thinned from its own index 0, so even a frame shorter than the step adds its
  // first point.
  fixStepDownsample(frame, kept, kStep);
  cloud_ += kept;
  cloud_.width = static_cast<std::uint32_t>(cloud_.size());
  cloud_.height = 1;
}

bool ThumbnailGeneration::generateThumbnail(double cellX, double cellY, std::string path) {
  return generateThumbnail(cloud_, cellX, cellY, std::move(path));
}

bool ThumbnailGeneration::generateThumbnail(SLAM::ColorCloud& cloud, double cellX, double cellY,
                                            std::string path) {
  HeightMatrix heights;
  int low = 0;
  int high = 0;
  pointCloudToMatrix(cloud, cellX, cellY, heights, low, high);
  matrixToImageMoreColor(heights, low, high, path);
  return true;
}

void ThumbnailGeneration::generateEmptyThumbnail(std::string path) {
  cv::imwrite(path, cv::Mat(256, 256, CV_8UC3, cv::Scalar(0, 0, 0)));
}

void ThumbnailGeneration::fixStepDownsample(const SLAM::ColorCloud& input, SLAM::ColorCloud& output,
                                            int step) {
  // The output is cleared before the input is read, so the two must be different clouds.
  output.clear();
  output.width = 0;
  output.height = 0;
  // Rounded up, so the last index read, (n - 1) * step, stays inside the input. The step must be
  // positive.
  const std::size_t n = (input.size() + step - 1) / step;
  if (n < 1) return;
  output.resize(n);
  output.width = static_cast<std::uint32_t>(n);
  output.height = 1;
  for (std::size_t k = 0; k < n; ++k) output[k] = input[k * step];
}

void ThumbnailGeneration::getMinMax2D(const SLAM::ColorCloud& cloud, Eigen::Vector3f& minimum,
                                      Eigen::Vector3f& maximum) {
  minimum = {FLT_MAX, FLT_MAX, 0};
  maximum = {-FLT_MAX, -FLT_MAX, 0};
  for (const PointXYZIRTRGB& p : cloud) {
    // The running value comes first on purpose: a NaN coordinate compares false and leaves it
    // unchanged.
    minimum.x() = std::min(minimum.x(), p.x);
    minimum.y() = std::min(minimum.y(), p.y);
    maximum.x() = std::max(maximum.x(), p.x);
    maximum.y() = std::max(maximum.y(), p.y);
  }
}

void ThumbnailGeneration::pointCloudToMatrix(const SLAM::ColorCloud& cloud, double cellX,
                                             double cellY, HeightMatrix& heights, int& low,
                                             int& high) {
  if (cloud.empty()) return;
  Eigen::Vector3f minimum;
  Eigen::Vector3f maximum;
  getMinMax2D(cloud, minimum, maximum);
  // The extra cell takes the points at the maximum itself: an extent of 10 with cells of 0.5 puts
  // x = 10 in column 20, the 21st.
  const int rows = static_cast<int>((maximum.y() - minimum.y()) / cellY) + 1;
  const int columns = static_cast<int>((maximum.x() - minimum.x()) / cellX) + 1;
  heights = HeightMatrix::Zero(rows, columns);
  std::vector<std::vector<int>> cells(static_cast<std::size_t>(rows) * columns);
  for (const PointXYZIRTRGB& p : cloud) {
    const int column = static_cast<int>((p.x - minimum.x()) / cellX);
    const int row = static_cast<int>((p.y - minimum.y()) / cellY);
    if (column < 0 || column >= columns || row < 0 || row >= rows) continue;
    // Metres become decimetres, cut toward zero: 1.35 gives 13.
    cells[static_cast<std::size_t>(column) * rows + row].push_back(static_cast<int>(p.z * 10));
  }
  std::vector<int> all;
  for (int column = 0; column < columns; ++column) {
    for (int row = 0; row < rows; ++row) {
      std::vector<int>& values = cells[static_cast<std::size_t>(column) * rows + row];
      // A sparse cell keeps its 0 and stays out of `all`, so it does not affect low and high
      // either.
      if (std::ssize(values) < kMinimumPoints) continue;
      const int value = rank(values, 0.9);
      heights(row, column) = value;
      all.push_back(value);
    }
  }
  if (all.empty()) {
    low = high = 0;
    return;
  }
  std::vector<int> copy = all;
  // The bounds leave out the extreme cells: of 20 heights, low is the third smallest and high the
  // second largest.
  low = rank(copy, 0.1);
  high = rank(all, 0.9);
}

void ThumbnailGeneration::matrixToImageMoreColor(const HeightMatrix& heights, int low, int high,
                                                 const std::string& path) {
  if (heights.rows() == 0 || heights.cols() == 0) return;
  static const std::vector<cv::Vec3b> table = colourTable();
  cv::Mat picture(static_cast<int>(heights.rows()), static_cast<int>(heights.cols()), CV_8UC3,
                  cv::Scalar(0, 0, 0));
  for (int r = 0; r < heights.rows(); ++r) {
    for (int c = 0; c < heights.cols(); ++c) {
      const int v = heights(r, c);
      if (v == 0) continue;
      cv::Vec3b& pixel = picture.at<cv::Vec3b>(r, c);
      if (v > high) {
        pixel = {0, 0, 255};
      } else if (v < low) {
        pixel = {255, 0, 0};
      } else {
        // With low 10 and high 30, a height of 20 gives index 2500, between green and yellow. The
        // small term avoids a division by zero when low equals high; only v == low gets here then,
        // and it takes index 0, blue.
        const int index = static_cast<int>((v - low) * kColours / (high - low + 1e-6));
        pixel = table[std::clamp(index, 0, kColours - 1)];
      }
    }
  }
  cv::Mat dilated;
  // Dilation takes the maximum of each channel over the 3 x 3 neighbourhood, so thin lines widen
  // and adjoining colours mix.
  cv::dilate(picture, dilated, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  cv::imwrite(path, dilated);
}
