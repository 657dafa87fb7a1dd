/*
 * Turns the work done in a saving run into progress callbacks. The constructor estimates the run
 * time from the frame count and splits 90 percent into batches of 3000 poses, half for frames and
 * half for map files. frameDone adds a frame's share, while lendTo and takeBackFrom hand the
 * running percentage to a map file's writer and fetch it again. Reports go through report, which
 * remembers the last value sent, so that small steps can be held back.
 */
#include "libs/trajmap/mapping/map_progress.h"

#include <algorithm>
#include <iostream>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/core/wall_clock.h"

namespace mapping {
namespace {

constexpr double kFrameTimeCost = 0.013;  // seconds on the board
constexpr double kFixedTimeCost = 5.0;
constexpr double kItemTimeCost = 0.002;

constexpr int kProgressStart = 5;
constexpr int kProgressCeiling = 99;  // a trajectory of many parts has more files than shares
constexpr std::size_t kTotalProgress = 90;
constexpr std::size_t kPosesPerBatch = 3000;

}  // namespace

MapProgress::MapProgress(SLAM::POSProgressTime callback, void* user, std::size_t frameCount,
                         std::size_t poseCount)
    : callback_(callback),
      user_(user),
      estimatedSeconds_(kFrameTimeCost * frameCount + kFixedTimeCost),
      startTime_(SLAM::wallSeconds()),
      current_(kProgressStart) {
  report(kProgressStart, estimatedSeconds_);
  SLAM_LOG_INFO << "GenerateMap estimate timecost: " << estimatedSeconds_;

  // Half of a batch's whole percents go to its frames and half to a map file.
  const std::size_t progressOneBatch = kTotalProgress / (poseCount / kPosesPerBatch + 1);
  // With 6500 poses the integer division gives 90 / 3 = 30 percent a batch: 15 for a map file and
  // 15 / 3000 = 0.005 for a frame.
  progressOneLas_ = progressOneBatch * 0.5;
  progressOneFrame_ = progressOneLas_ / std::min(kPosesPerBatch, poseCount);
  std::cout << "TotalProgress: " << kTotalProgress << "%, ProgressOneBatch: " << progressOneBatch
            << "%, ProgressOneFrame: " << progressOneFrame_
            << "%, ProgressOneLas: " << progressOneLas_ << "%" << std::endl;
}

void MapProgress::frameDone() {
  current_ = std::min<double>(current_ + progressOneFrame_, kProgressCeiling);
  if (current_ >= lastSent_ + 1) {
    report(current_, estimatedSeconds_ - (SLAM::wallSeconds() - startTime_));
  }
}

void MapProgress::lendTo(SLAM::LasFileIO& writer) const {
  // The share is cut to what is left below 99.
  writer.setCurrentProgress(current_, std::min(progressOneLas_, kProgressCeiling - current_),
                            estimatedSeconds_, startTime_);
}

void MapProgress::saveRemainTimeSend(int index, int count, bool done) {
  if (done) return report(100, 0);
  // Item 0 of 10 gives 1 · 94 / 10 + 5 = 14, the last item 99.
  const int percent = (index + 1) * (kProgressCeiling - kProgressStart) / count + kProgressStart;
  if (percent >= lastSent_ + 2) {
    report(percent, estimatedSeconds_ - kItemTimeCost * index - lastLasSeconds_);
  }
}

void MapProgress::saveRemainSaveLasTimeSend(bool done) {
  if (done) return report(kProgressCeiling, 0);
  frameDone();
}

void MapProgress::report(double percent, double remainingSeconds) {
  lastSent_ = percent;
  if (callback_) {
    callback_(static_cast<int>(percent), static_cast<int>(std::max(remainingSeconds, 0.0)), user_);
  }
}

}  // namespace mapping
