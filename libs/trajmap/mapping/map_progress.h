#pragma once

#include <trajmap/run_types.h>

#include <cstddef>

#include "libs/trajmap/io/las_file_io.h"

namespace mapping {

// The percentage and the remaining seconds of one saving run. The percentage never falls and stays
// below 100 until the caller says that all is done; the seconds are never negative.
class MapProgress {
 public:
  // Makes the first report. There is at least one pose; the callback may be null.
  MapProgress(SLAM::POSProgressTime callback, void* user, std::size_t frameCount,
              std::size_t poseCount);

  void frameDone();

  // Around each map file: the writer reports that file's share itself.
  void lendTo(SLAM::LasFileIO& writer) const;
  void takeBackFrom(const SLAM::LasFileIO& writer) { current_ = writer.getCurrentProgress(); }
  void setLastLasSeconds(double seconds) { lastLasSeconds_ = seconds; }

  // For item `index` of `count`, in steps of 2 % or more; 100 when done.
  void saveRemainTimeSend(int index, int count, bool done);
  // As frameDone; 99 when done.
  void saveRemainSaveLasTimeSend(bool done);

 private:
  void report(double percent, double remainingSeconds);

  SLAM::POSProgressTime callback_;
  void* user_;
  double estimatedSeconds_;
  double startTime_;
  double lastLasSeconds_ = 0;
  double progressOneLas_;
  double progressOneFrame_;
  double current_;
  double lastSent_ = 0;
};

}  // namespace mapping
