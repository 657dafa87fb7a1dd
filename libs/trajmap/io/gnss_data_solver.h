#pragma once

#include <trajmap/sensor_types.h>

#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

namespace SLAM {

// Loads a project's GNSS positions. Malformed sentences and lines are skipped.
// One pair of the time-difference file: from the receiver's real time (Unix seconds on the GPS
// scale) on, the device's clock is `offset` seconds ahead.
struct TimeDiff {
  double realTime;
  double offset;
};

struct TimeDiffFile {
  std::vector<TimeDiff> pairs;
  std::size_t readyIndex = 0;  // pairs before the last "ready" mark
  std::size_t records = 0;     // pairs read, also those without a real time, which are not kept
};

// Reads the navigation service's "time.diff". Lines that are no time pair are passed over.
TimeDiffFile readTimeDiffs(std::istream& file);

class GNSSDataSolver {
 public:
  explicit GNSSDataSolver(std::string gnssFilePath, std::string diffFilePath = {})
      : gnssFilePath_(std::move(gnssFilePath)), diffFilePath_(std::move(diffFilePath)) {}

  // Appends the fixes of the recorded NMEA sentences. False when the file cannot be opened.
  bool loadFileGGA();
  // Replaces the records by a post-processed trajectory. False when the file cannot be opened.
  bool loadFilePosT();

  // Moves the records onto the device's clock with the time-difference file, if there is one.
  // Records from before its first usable entry are removed.
  void setDiffTimeToFake();

  const std::vector<RTKPoseData>& records() const { return records_; }
  void getTotalGpsData(std::deque<RTKPoseData>& out) const {
    out.assign(records_.begin(), records_.end());
  }

 private:
  std::string gnssFilePath_;
  std::string diffFilePath_;
  std::vector<RTKPoseData> records_;
};

}  // namespace SLAM
