#pragma once

#include <trajmap/point_types.h>

#include <Eigen/Core>
#include <string>

// A top-view picture of a map's heights: frames accumulate thinned, the extent is cut into cells,
// each cell takes the 90th percentile of its heights and the cells are coloured from blue (low) to
// magenta (high), thickened by one pixel. The smallest y is at the top. Not thread-safe.
class ThumbnailGeneration {
 public:
  using HeightMatrix = Eigen::Matrix<int, Eigen::Dynamic, Eigen::Dynamic>;  // decimetres; 0: none

  // Keeps every 15th point of the frame.
  void pushPointCloud(SLAM::ColorCloud& frame);
  // Renders the accumulated points with the given cell sizes (m); an empty cloud writes no file.
  bool generateThumbnail(double cellX, double cellY, std::string path);
  static bool generateThumbnail(SLAM::ColorCloud& cloud, double cellX, double cellY,
                                std::string path);
  // A black 256 x 256 picture.
  static void generateEmptyThumbnail(std::string path);

  static void fixStepDownsample(const SLAM::ColorCloud& input, SLAM::ColorCloud& output, int step);
  static void getMinMax2D(const SLAM::ColorCloud& cloud, Eigen::Vector3f& minimum,
                          Eigen::Vector3f& maximum);
  // The 90th-percentile height of every cell of at least 5 points, and the 10th and 90th
  // percentiles of those heights as `low` and `high`. An empty cloud leaves all three alone.
  static void pointCloudToMatrix(const SLAM::ColorCloud& cloud, double cellX, double cellY,
                                 HeightMatrix& heights, int& low, int& high);
  static void matrixToImageMoreColor(const HeightMatrix& heights, int low, int high,
                                     const std::string& path);

  static constexpr int kStep = 15;

 private:
  SLAM::ColorCloud cloud_;
};
