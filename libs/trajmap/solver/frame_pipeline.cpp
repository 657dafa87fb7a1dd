/*
 * Takes one lidar frame at a time from the raw buffers to the map. The IMU samples around the
 * frame are gathered, waiting images go to the colour interface, and the odometry estimates a
 * pose. A normal status adds that pose to the trajectory and, when there is a map, leads on to
 * colouring, live output, loop search and saving.
 */
#include "libs/trajmap/solver/frame_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/core/lidar_frame_trace.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/solver/solver_status_code.h"

namespace SLAM {
namespace {

constexpr std::size_t kMaxWaitingImages = 5;
constexpr std::int64_t kFramesPerTimingReport = 200;

// Each duration is cut to whole milliseconds before it is added, so 12.9 ms counts as 12. The
// totals are static, so the average covers every call so far in the process.
void countOdometryTime(std::chrono::steady_clock::duration spent) {
  static std::atomic<std::int64_t> frames = 0;
  static std::atomic<std::int64_t> milliseconds = 0;
  milliseconds += std::chrono::floor<std::chrono::milliseconds>(spent).count();
  if (++frames % kFramesPerTimingReport == 0) {
    SLAM_LOG_INFO << "Average Odom Time: "
                  << static_cast<double>(milliseconds) / static_cast<double>(frames);
  }
}

}  // namespace

void FramePipeline::syncAndProcessData(const LidarCloud::Ptr& frame) {
  const double frameStart = frame->front().time;
  const double begin = frameStart - ImuWindow::kMarginSeconds;
  const double end = frame->back().time + ImuWindow::kMarginSeconds;
  const std::vector<IMUData> imu = imuWindow_.getIMUDataForSync(buffers_.imuBuffer, begin, end);
  // Images are taken out before the IMU tests, so the image buffers keep moving even when the
  // frame is dropped.
  getIMGDataForSync();

  if (imu.empty()) {
    ++LiDARFrameTrace::g_drop_sync_imu_empty;
    LiDARFrameTrace::logCloudWindow("DROP sync imu_empty", begin, end);
  } else if (imu.front().time > frameStart) {
    // The window opens 0.01 s before the frame, yet the first sample comes after the frame's first
    // point, so the start of the frame has no IMU cover.
    ++LiDARFrameTrace::g_drop_sync_imu_late;
    SLAM_LOG_WARNING << "[LiDAR_TRACE] DROP sync imu_late cloud=[" << std::fixed << begin << ","
                     << end << "] imu_front=" << imu.front().time
                     << " need_imu_before=" << frameStart;
  } else {
    processSyncedData(frame, imu);
  }
}

// One image of each camera per frame, and more while they are backing up.
void FramePipeline::getIMGDataForSync() {
  const auto backedUp = [](const auto& buffer) { return buffer.size() > kMaxWaitingImages; };
  // Each round takes at most one image per camera. If 8 wait in a buffer and no more arrive, three
  // rounds bring it down to 5 and the loop ends.
  do {
    for (DataBuffer<IMGData>& buffer : buffers_.imgBuffer) {
      const std::optional<IMGData> image = buffer.pop();
      // The image has been popped by now, so without a colour interface it is discarded and the
      // buffer still shrinks, which the loop needs in order to end.
      if (!image || !run_.colorInterface) continue;
      run_.colorInterface->pushImage(*image);
      colorActive_ = true;
    }
  } while (std::ranges::any_of(buffers_.imgBuffer, backedUp));
}

void FramePipeline::processSyncedData(const LidarCloud::Ptr& frame,
                                      const std::vector<IMUData>& imu) {
  const auto start = std::chrono::steady_clock::now();
  const OdometryInterface::Output output = run_.odometryInterface->processLiDARFrame(frame, imu);
  run_.imuPoses.append(output.imuPoses);
  countOdometryTime(std::chrono::steady_clock::now() - start);

  if (SolverStatusCode::isNormalState(output.status)) {
    trajectory_.append(output.node);
    callbacks_.outputAntPos(output.node);
    if (run_.mapInterface) mapFrame(*frame, output.node, imu);
  }
  callbacks_.publishStatus(output.status);
}

void FramePipeline::mapFrame(const LidarCloud& frame, const PoseNode& node,
                             const std::vector<IMUData>& imu) {
  // colorActive_ turns true only after an image has gone to colorInterface, which is why the
  // pointer is not tested here.
  const auto cloud = std::make_shared<ColorCloud>(
      colorActive_ ? run_.colorInterface->processLiDARFrame(frame, node, imu)
                   : cloudTools::toColorCloud(frame));

  if (run_.liveCloud) {
    if (colorActive_ && !cloud->empty()) {
      run_.liveCloud->sendCloudOutRGB(*cloud, node);
    } else {
      run_.liveCloud->sendCloudOutNoColor(frame, node);
    }
  }

  // processSyncedData has already appended this frame's pose. As there is no coloured cloud to
  // save, the pose is taken back, and returning before the loop search and the save keeps all
  // three sequences the same length.
  if (colorActive_ && cloud->empty()) {
    trajectory_.removeLast();
    return;
  }
  if (run_.loopSolver) searchLoops(frame, node);
  run_.mapInterface->saveFrame(cloud);
}

void FramePipeline::searchLoops(const LidarCloud& frame, const PoseNode& node) {
  run_.loopSolver->processLiDARFrame(frame, node);
  if (const std::optional<double> seconds = run_.loopSolver->getLoopStatus()) {
    SLAM_LOG_INFO << "get Loop Once Status: " << *seconds;
  }
}

}  // namespace SLAM
