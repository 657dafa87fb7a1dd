#include "services/qz_nav/imu/imu_stream.h"

#include "framework/log/log.h"
#include "framework/util/process.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {
namespace {

constexpr int kLinkAbnormalAfterTimeouts = 3;
constexpr unsigned kRestartAtRetry = 6;
constexpr unsigned kDataLostTicks = 5;
constexpr double kShortestIntervalS = 0.0003;
constexpr double kLongestIntervalS = 0.007;

}  // namespace

bool ImuStream::Machine::waited_a_second() { return ++ticks >= kTicksPerSecond; }

ImuStream::ImuStream(const NavState& state, HeaderRequest request_header, TiltSink to_tilt)
    : state_(state), request_header_(std::move(request_header)), to_tilt_(std::move(to_tilt)) {}

void ImuStream::mcu_imu_link_imr_head_handler(ByteView payload) {
  const auto header = header_of(payload);
  const std::lock_guard lock(mutex_);
  const bool for_recorder = recorder_.phase == Phase::kWaitHeader;
  if (!header || (!for_recorder && tilt_feed_.phase != Phase::kWaitHeader)) return;

  header_timeouts_ = 0;
  link_normal_ = true;
  head_ = decode_head(*header);
  QZ_LOG_INFO(
      "......imr head info, rate:%lf, deltaTheta:%d, deltaVel:%d, accFactor:%lf, "
      "gyroFactor:%lf,dTimeTagBias:%lfms",
      head_.rate_hz, head_.delta_theta, head_.delta_velocity, 1 / head_.accel_scale,
      1 / head_.gyro_scale, head_.time_tag_bias_ms);
  if (for_recorder) {
    // A file without its header is of no use to any reader, whenever the recording ends.
    file_.add_at_once(*header);
    recorder_.enter(Phase::kReceiving);
    QZ_LOG_INFO("imr record head");
  } else {
    tilt_feed_.enter(Phase::kReceiving);
    QZ_LOG_INFO("imr rtk goto status recv imr data");
  }
}

void ImuStream::mcu_imu_link_imr_data_handler(ByteView payload) {
  const auto sample = decode_sample(payload, state_.timed_type);
  const std::lock_guard lock(mutex_);
  const bool recording = recorder_.phase == Phase::kReceiving;
  if (!sample || (!recording && tilt_feed_.phase != Phase::kReceiving)) return;

  week_ = sample->time.week;
  check_continuity(*sample);
  const ScaledSample scaled = scale(*sample, head_);
  if (recording) {
    slam_pipe_.add(record_bytes(scaled.slam));
    file_.add(file_record(*sample));
  }
  if (state_.mcu_cmd_project_scene_need_imu_algorithm()) to_tilt_(scaled.tilt);

  if (!work_normal_.exchange(true))
    QZ_LOG_WARN("#error-data# imr data continue @ %u", silent_ticks_);
  silent_ticks_ = 0;
}

void ImuStream::check_continuity(const ImrSample& sample) {
  const ImrSample last = std::exchange(last_sample_, sample);
  if (++samples_ < 3) return;
  if (sample.index != static_cast<std::uint16_t>(last.index + 1)) {
    QZ_LOG_ERROR("#error-data# imr index error: %d -> %d", last.index, sample.index);
  }
  const double now = sample.time.absolute_s(), before = last.time.absolute_s();
  if (now - before > kLongestIntervalS || now - before < kShortestIntervalS) {
    QZ_LOG_WARN("#error-data# imr gap or time error %.4f - %.4f = %.4f", now, before, now - before);
  }
}

void ImuStream::tick() {
  file_.follow(state_, [this](bool open) {
    const std::lock_guard lock(mutex_);
    recorder_.enter(open ? Phase::kRequestHeader : Phase::kIdle);
    if (open) samples_ = 0;
  });
  std::unique_lock lock(mutex_);
  mcu_imu_link_data_status_handler();
  const bool give_up = mcu_imu_link_rtk_data_status_handler();
  lock.unlock();
  if (give_up) start_program({"/data/sbin/restart.sh"});
}

void ImuStream::mcu_imu_link_data_status_handler() {
  switch (recorder_.phase) {
    case Phase::kIdle:
      break;
    case Phase::kRequestHeader:
      request_header(recorder_, tilt_feed_);
      break;
    case Phase::kWaitHeader:
      if (recorder_.waited_a_second()) header_timed_out();
      break;
    case Phase::kReceiving:
      watch_for_data_loss();
      break;
    case Phase::kRetryWait:
      if (recorder_.waited_a_second()) recorder_.enter(Phase::kRequestHeader);
      break;
  }
}

// True when the services must be restarted.
bool ImuStream::mcu_imu_link_rtk_data_status_handler() {
  switch (tilt_feed_.phase) {
    case Phase::kIdle:
      if (!state_.mcu_ready) break;
      tilt_feed_.enter(Phase::kRequestHeader);
      QZ_LOG_INFO("imr rtk goto status req imr head");
      break;
    case Phase::kRequestHeader:
      request_header(tilt_feed_, recorder_);
      if (tilt_feed_.phase != Phase::kWaitHeader) break;
      QZ_LOG_INFO("imr rtk goto status req imr head waiting");
      break;
    case Phase::kWaitHeader:
    case Phase::kRetryWait:
      if (!tilt_feed_.waited_a_second()) break;
      if (tilt_feed_.phase == Phase::kWaitHeader) {
        QZ_LOG_ERROR("mcu imu link rtk req imr head timeout!");
      }
      tilt_feed_.enter(Phase::kRequestHeader);
      return ++tilt_retries_ == kRestartAtRetry;
    case Phase::kReceiving:
      break;
  }
  return false;
}

// An answer does not say whose request it serves, so only one machine waits at a time.
void ImuStream::request_header(Machine& machine, const Machine& other) {
  if (other.phase == Phase::kWaitHeader) return;
  machine.enter(request_header_() == kOk ? Phase::kWaitHeader : Phase::kRetryWait);
}

void ImuStream::header_timed_out() {
  QZ_LOG_ERROR("#error-data# mcu imu link req imr head timeout!");
  if (link_normal_ && ++header_timeouts_ >= kLinkAbnormalAfterTimeouts) {
    link_normal_ = false;
    QZ_LOG_ERROR("#error-data# mcu imu data link abnormal!");
  }
  recorder_.enter(Phase::kRequestHeader);
}

void ImuStream::watch_for_data_loss() {
  if (!work_normal_ || ++silent_ticks_ < kDataLostTicks) return;
  QZ_LOG_ERROR("#error-data# imr data lost @ %u", std::exchange(silent_ticks_, 0));
  work_normal_ = false;
}

}  // namespace qz::nav
