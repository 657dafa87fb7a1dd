/*
 * Translates the odometry's results and failed input checks into the state and warnings of a
 * SystemStatus. Results go through the table; the two mark functions instead overwrite single
 * fields of a status that the caller already has, so one frame can carry a lidar and an IMU
 * warning together.
 */
#include "libs/trajmap/solver/solver_status_code.h"

#include <algorithm>
#include <string>

#include "libs/trajmap/core/log.h"

namespace SLAM::SolverStatusCode {
namespace {

enum State { kNoState, kInitialising, kTracking, kDegraded, kFailed };

enum OdometryWarning {
  kFine = 1,
  kSlowStart = 2,
  kLidarFault = 3,
  kImuFault = 4,
  kNoMatch = 10,
  kReplaceBattery = 11,
  kNoImuAtStart = 130,
  kImplausibleMotion = 136,
};
// These and the IMU codes lie above the low byte that holds the odometry's, so the union keeps
// them apart: 0x200 with kLidarFault gives 0x203.
enum LidarWarning { kFrameTooSmall = 0x100, kTooFewUsablePoints = 0x200 };
enum ImuWarning { kOutOfStep = 0x20000, kTooFewSamples = 0x30000 };

constexpr int kWaitingResult = 1;
constexpr int kSlowStartFrames = 300;

struct Row {
  int result;
  State state;
  OdometryWarning warning1;
  int warning2;
  int warning4;
  const char* keyword;
};

// A row without a keyword is not logged.
constexpr Row kRows[] = {
    {0, kTracking, kFine, 0, 0, nullptr},
    {kWaitingResult, kInitialising, kFine, 0, 0, nullptr},
    {2, kInitialising, kFine, 0, 0, "PROMPT_INITIAL_DONE"},
    {3, kDegraded, kReplaceBattery, 0, 0, "PROMPT_BATTERY_REPLACEMENT"},
    {-1, kFailed, kImuFault, 0, kOutOfStep, "WARNING_UNSYNC_DATA_FRAME_"},
    {-2, kDegraded, kLidarFault, kTooFewUsablePoints, 0, "WARNING_POINTS_LESS_FRAME_"},
    {-3, kDegraded, kImplausibleMotion, 0, 0, "ERROR_SPEED_OUT_FAILURED_FRAME_"},
    {-4, kDegraded, kImplausibleMotion, 0, 0, "WARNING_ACCELERATE_OUT_FAILURED_FRAME_"},
    {-5, kDegraded, kNoMatch, 0, 0, "WARNING_MATCH_FAILURED_FRAME_"},
};

}  // namespace

SystemStatus ofOdometryResult(int result, int outputCount, double frameEndTime) {
  const Row* row = std::ranges::find(kRows, result, &Row::result);
  // An unknown result gives a default status, not a failure.
  if (row == std::end(kRows)) return {};
  if (row->keyword) {
    // Errors are logged with the frame's time, other results with the count.
    SLAM_LOG_DEBUG << row->keyword << "%Q*Z%"
                   << (result < 0 ? std::to_string(frameEndTime) : std::to_string(outputCount));
  }
  // Waiting is normal up to the 299th frame and a slow start from the 300th.
  const bool slow = result == kWaitingResult && outputCount >= kSlowStartFrames;
  return {.state = row->state,
          .warning1 = slow ? kSlowStart : row->warning1,
          .warning2 = row->warning2,
          .warning4 = row->warning4};
}

// Leaves `warning2` alone, as markTooFewPoints() does `warning4`.
void markTooFewImuSamples(SystemStatus& status, bool started) {
  status.state = started ? kNoState : kDegraded;
  status.warning1 = started ? kImuFault : kNoImuAtStart;
  status.warning4 = kTooFewSamples;
}

void markTooFewPoints(SystemStatus& status, bool started) {
  status.state = started ? kNoState : kDegraded;
  status.warning1 = kLidarFault;
  status.warning2 = kFrameTooSmall;
}

bool isNormalState(const SystemStatus& status) {
  return status.state == kTracking && status.warning1 <= kNoMatch &&
         status.warning2 != kFrameTooSmall;
}

}  // namespace SLAM::SolverStatusCode
