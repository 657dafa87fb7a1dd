#pragma once

#include <map>
#include <optional>

#include "libs/trajmap/core/constraints.h"
#include "libs/trajmap/core/geodesy.h"
#include "libs/trajmap/loop/keyframe_store.h"

// The good GNSS fixes of keyframes, east, north and up from the first of them.
class GnssHistory {
 public:
  struct Fix {
    double time;
    Eigen::Vector3d enu;
  };

  // Keeps the record if it is an RTK fix with an HDOP of at most 2 and the keyframe's first.
  void pushGnssToHistoryQueue(std::size_t keyframe, const SLAM::GNSSNode& record);

  const std::map<std::size_t, Fix>& fixes() const { return fixes_; }

  // The rotation from east-north-up into the odometry's frame. It is fitted once, at the first call
  // with more than 30 fixes; their keyframes must all be finished.
  std::optional<Eigen::Quaterniond> initialAlignment(const KeyframeStore& keyframes);

 private:
  std::optional<SLAM::EnuFrame> origin_;
  std::map<std::size_t, Fix> fixes_;
  std::optional<Eigen::Quaterniond> alignment_;
};
