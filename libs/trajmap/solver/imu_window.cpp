/*
 * Builds each batch from the previous one and the buffer, and keeps a copy for the next window.
 */
#include "libs/trajmap/solver/imu_window.h"

namespace SLAM {

std::vector<IMUData> ImuWindow::getIMUDataForSync(DataBuffer<IMUData>& buffer, double begin,
                                                  double end) {
  std::vector<IMUData> batch;
  std::optional<IMUData> lastBefore;
  const auto take = [&](const IMUData& sample) {
    if (sample.time < begin) {
      lastBefore = sample;
    } else {
      batch.push_back(sample);
    }
  };

  for (const IMUData& sample : pendingImu_) {
    if (sample.time <= end) take(sample);
  }
  while (const std::optional<IMUData> sample = buffer.pop()) {
    take(*sample);
    if (sample->time >= end) break;
  }
  // With begin = 10.00, a first sample at 10.02 is past 10.01, so the last sample before 10.00
  // goes in front.
  if (lastBefore && (batch.empty() || batch.front().time > begin + kMarginSeconds)) {
    batch.insert(batch.begin(), *lastBefore);
  }
  pendingImu_ = batch;
  return batch;
}

}  // namespace SLAM
