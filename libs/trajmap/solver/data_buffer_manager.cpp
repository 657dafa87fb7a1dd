/*
 * Takes in lidar, IMU and image samples, drops those whose time is unset, journals the accepted
 * ones and queues them. Lidar frames take a longer way: the first usable one is dropped, the
 * second settles whether the lidar is sparse, and dense frames are thinned and checked again
 * before they are journaled. A full queue gives up its oldest element, and the loss is logged.
 */
#include "libs/trajmap/solver/data_buffer_manager.h"

#include <atomic>
#include <iomanip>

#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/core/lidar_frame_trace.h"
#include "libs/trajmap/core/log.h"

namespace SLAM {
namespace {

constexpr std::size_t kMinDensePoints = 60'000;
constexpr int kLastKeptRing = 105;
constexpr int kReportedThinning = 100;
constexpr std::uint32_t kSparseRings = 64;
constexpr std::uint32_t kDenseRings = 128;

// A sensor whose clock has not been set counts from 0.
bool isSetTime(double time) { return time >= 1; }

// Rings 0, 1, 4, 5 and so on up to 104 and 105 stay: two from each of the 26 groups of four below
// 104, which makes 52, and then two more.
void thinDenseFrame(LidarCloud& frame) {
  static std::atomic<int> thinnedFrames = 0;
  const std::size_t before = frame.size();
  cloudTools::removePointsIf(frame, [](const PointXYZIRT& point) {
    return point.ring > kLastKeptRing || point.ring % 4 >= 2;
  });
  // The count is shared by the whole process, and the equality test picks out the hundredth
  // thinned frame, so the log gets one sample and not a line per frame.
  if (++thinnedFrames == kReportedThinning) {
    SLAM_LOG_INFO << "pushLiDARData points num: " << before << ", Filtered to " << frame.size();
  }
}

// Counts and logs a frame that is not usable.
bool checkFrame(const LidarCloud::Ptr& frame) {
  // A null or empty frame gets the time -1, which fails the same test as an unset clock.
  const double startTime = frame && !frame->empty() ? frame->front().time : -1;
  if (isSetTime(startTime)) return true;
  ++LiDARFrameTrace::g_push_time_error;
  SLAM_LOG_WARNING << "[LiDAR_TRACE] pushLiDARData time/size error, t=" << startTime;
  return false;
}

}  // namespace

DataBufferManager::DataBufferManager(const std::string& journalPath) {
  if (!journal_.openFile(journalPath, syncFile::FileMode::Text)) {
    SLAM_LOG_WARNING << "Cannot open the sync journal: " << journalPath;
  }
}

void DataBufferManager::pushLiDARData(const LidarCloud::Ptr& frame) {
  if (!checkFrame(frame)) return;
  // The flag is read and set in one step. Frames that failed the check above do not use up the
  // skip.
  if (!std::exchange(firstFrameSkipped_, true)) {
    ++LiDARFrameTrace::g_push_skip_first;
    SLAM_LOG_WARNING << "[LiDAR_TRACE] pushLiDARData skip first frame, end_t=" << std::fixed
                     << frame->back().time;
    return;
  }

  // Decided once and then kept, so a later frame with few points cannot switch the mode.
  if (!sparseLidar_) sparseLidar_ = frame->size() < kMinDensePoints;
  frame->header.seq = *sparseLidar_ ? kSparseRings : kDenseRings;
  if (!*sparseLidar_) {
    thinDenseFrame(*frame);
    // Thinning may have removed every point, and the front() and back() calls below need at least
    // one.
    if (!checkFrame(frame)) return;
  }

  logMessage(MsgType::LIDAR, frame->front().time);
  if (const auto lost = lidarBuffer.push(frame)) {
    ++LiDARFrameTrace::g_buffer_overflow;
    SLAM_LOG_ERROR << "[LiDAR_TRACE] lidarBuffer overflow, pop oldest at t=" << std::fixed
                   << (*lost)->back().time;
  }
}

void DataBufferManager::pushIMUData(const IMUData& sample) {
  if (!isSetTime(sample.time)) {
    SLAM_LOG_WARNING << "pushIMUData Time error.";
    return;
  }
  logMessage(MsgType::IMU, sample.time);
  if (const auto lost = imuBuffer.push(sample)) {
    SLAM_LOG_ERROR << "imuBuffer overflow, pop data at Time " << std::fixed << std::setprecision(3)
                   << lost->time;
  }
}

void DataBufferManager::pushIMGData(const IMGData& image) {
  // The camera number indexes imgBuffer below, so it must be 0 or 1.
  if (image.camera < 0 || image.camera >= std::ssize(imgBuffer) || !isSetTime(image.time)) {
    SLAM_LOG_WARNING << "pushIMGData Time or No. error.";
    return;
  }
  logMessage(image.camera == 0 ? MsgType::IMG0 : MsgType::IMG1, image.time);
  if (const auto lost = imgBuffer[image.camera].push(image)) {
    SLAM_LOG_ERROR << "imgBuffer overflow, pop data at Time " << std::fixed << std::setprecision(3)
                   << lost->time;
  }
}

void DataBufferManager::logMessage(MsgType type, double dataTime, double value) {
  journal_.writeSyncMsg({type, journal_.getAdjustedTime(), dataTime, value});
}

}  // namespace SLAM
