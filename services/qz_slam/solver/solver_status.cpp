#include "services/qz_slam/solver/solver_status.h"

#include "framework/log/log.h"

namespace qz::laser {
namespace {

constexpr int kStateTracking = 2;
constexpr int kStateDegraded = 3;
constexpr int kStateFailed = 4;

constexpr std::uint8_t kCodeDegraded = 3;
constexpr std::uint8_t kCodeUnrecoverable = 7;

constexpr int kStepsToInitialise = 300;
constexpr int kFinishedPercent = 100;

}  // namespace

bool SolverStatus::laser_slam_state_out(int state, int sub_state, int sub_progress,
                                        bool gate_open) {
  const std::lock_guard lock(mutex_);
  const bool was_initialised = initialised_;
  if (state != state_ || sub_state != sub_state_) {
    state_ = state;
    sub_state_ = sub_state;
    QZ_LOG_INFO("[SLAM]status = %d sub_state = %d", state, sub_state);
    take_state(state);
    initialised_ |= gate_open && (state == kStateTracking || state == kStateDegraded);
  }
  if (sub_progress != sub_progress_) {
    sub_progress_ = sub_progress;
    QZ_LOG_INFO("[SLAM]sub_progress = %d", sub_progress);
  }
  return initialised_ && !was_initialised;
}

void SolverStatus::take_state(int state) {
  error_code_ = 0;
  if (state == kStateDegraded) {
    error_code_ = kCodeDegraded;
    error_bits_ |= LASER_ERR_SLAM_DEGRADED;
    QZ_LOG_WARN("[SLAM]降级运行");
  } else if (state == kStateFailed) {
    error_code_ = kCodeUnrecoverable;
    error_bits_ |= LASER_ERR_SLAM_COLLAPSE;
    QZ_LOG_ERROR("[SLAM]不可恢复错误");
  }
}

void SolverStatus::laser_slam_progress(int percent, int remaining_seconds) {
  const std::lock_guard lock(mutex_);
  if (percent == percent_ && remaining_seconds == remaining_seconds_) return;
  QZ_LOG_INFO("[SLAM]Progress: %d%%, remain time: %d s", percent, remaining_seconds);
  percent_ = percent;
  remaining_seconds_ = remaining_seconds;
}

void SolverStatus::report_unrecoverable_error() {
  const std::lock_guard lock(mutex_);
  take_state(kStateFailed);
}

bool SolverStatus::step_watchdog(bool gate_open) {
  const std::lock_guard lock(mutex_);
  initialising_steps_ = gate_open && !initialised_ ? initialising_steps_ + 1 : 0;
  if (initialising_steps_ < kStepsToInitialise) return false;
  QZ_LOG_ERROR("#error-slam# 初始化超过30秒未成功");
  error_bits_ |= LASER_ERR_SLAM_INIT;
  return true;
}

void SolverStatus::end_project() {
  const std::lock_guard lock(mutex_);
  initialised_ = false;
  initialising_steps_ = 0;
  error_bits_ = 0;
}

bool SolverStatus::initialised() const {
  const std::lock_guard lock(mutex_);
  return initialised_;
}

void SolverStatus::report(LSLAM_NOTIFY_STRUCT& record) {
  const std::lock_guard lock(mutex_);
  record.processErrcode |= error_bits_;
  record.solverErrorCode = error_code_;
  record.progress = percent_;
  record.remainTime = remaining_seconds_;
  error_bits_ &= LASER_ERR_SLAM_INIT;
  if (percent_ == kFinishedPercent) percent_ = 0;
}

}  // namespace qz::laser
