#pragma once

#include <cstddef>
#include <vector>

// Judges how well one frame fits the map.
class ScanPrecisionDetect {
 public:
  ScanPrecisionDetect(double residual_threshold, double distance_threshold)
      : residual_threshold_(residual_threshold), distance_threshold_(distance_threshold) {}

  void scanReset(std::size_t point_count) { attributes_.assign(point_count, {}); }
  // May be called side by side for different indices.
  void addAttributePoint(double residual, double distance_value, std::size_t index);

  // Whether the mean residual or the mean distance value of the matched points reaches its
  // threshold.
  bool isBadScan();
  // As the last isBadScan() found it.
  double meanResidual() const { return mean_residual_; }

 private:
  struct Attribute {
    double residual = 0.0;
    double distance = 0.0;
  };

  std::vector<Attribute> attributes_;
  double residual_threshold_;
  double distance_threshold_;
  double mean_residual_ = 0.0;
};

// Judges the local map by the verdicts on the recent frames.
class PrecisionDetect {
 public:
  void pushScan(bool bad) { history_.push_back(bad); }
  // Whether there have been `window` frames, and the share of bad ones among the last `window`
  // exceeds the threshold.
  bool isBadLocalMap(int window, double threshold) const;

 private:
  std::vector<bool> history_;
};
