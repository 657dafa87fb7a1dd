#pragma once

#include "libs/trajmap/solver/degenerate_detector.h"

namespace SLAM {

// Classifies the surroundings from batches of ten frames. For one thread.
class ScenceDetector {
 public:
  struct Result {
    bool narrow = false;  // within the last 31 batches
    bool open = false;    // at least half of the points are ground
    bool shadow = false;  // covered within the last four batches
    bool covered = true;
    float openRatio = 0;
    float skyAboveTrust = 1;  // 0 under cover, else the height-angle context
    int narrowCounter = 0;    // batches since the last narrow one
  };

  struct AbovePoints {
    int count;
    bool doubtful;  // GNSS reception is
  };

  // `width` is that of the passage, in metres.
  void detect(const LidarCloud& frame, const Eigen::Vector3d& position, double width);
  const Result& getResult() const { return result_; }

  // How high the surroundings reach, in degrees: the mean over 30 sectors of their steepest part.
  static float makeHeightAngleContext(const PlainCloud& cloud);
  // The points over the scanner; doubtful when they make a roof.
  static AbovePoints detectAbovePoints(const PlainCloud& cloud);
  // The same, but doubtful also when the height-angle context is under 10 degrees.
  static AbovePoints detectRTKAnomaly(const PlainCloud& cloud);
  // From 0 to 360; 0 for the origin.
  static float azimuthDegrees(float x, float y);

 private:
  void renewVerdict(const PlainCloud& cloud, double width);

  Result result_;
  int shadowCounter_ = 0;
  LidarCloud batch_;
  int batchFrames_ = 0;
  Eigen::Vector3d batchOrigin_ = Eigen::Vector3d::Zero();
};

}  // namespace SLAM
