/*
 * Turns packets arriving and steps ticking ten times a second into judgements and events. A packet
 * resets the silence counter, and each step ages the counters and compares them with limits.
 * Outside a battery swap the interface's link state decides connected_ and silence raises a stream
 * error; during a swap only the packets decide connected_. The public methods take the mutex, and
 * the private helpers rely on it being held.
 */
#include "services/qz_slam/lidar/lidar_watch.h"

#include <utility>

#include "framework/log/log.h"
#include "platform/lidar_decoder/data_packet.h"

namespace qz::laser {
namespace {

// With a 100 ms step this is 10, so the limits below come to 20, 30 and 100 steps.
constexpr int kStepsPerSecond = std::chrono::seconds(1) / LidarWatch::kStep;
constexpr int kSilentStepsForError = 2 * kStepsPerSecond;
constexpr int kSilentStepsForOff = 3 * kStepsPerSecond;
constexpr int kStepsPerLossReport = 10 * kStepsPerSecond;
constexpr int kRateWindowSeconds = 10;
constexpr int kLowestPacketsPerSecond = 8000;
constexpr int kPacketsToTrustAgain = 4500;

}  // namespace

bool LidarWatch::on_packet(std::span<const std::uint8_t> frame, bool capture_running) {
  const std::lock_guard lock(mutex_);
  steps_since_packet_ = 0;
  follow_clock(frame);
  if (!battery_swap_) {
    if (stream_error_ && counted_enough_packets()) stream_error_ = false;
    ++packets_in_rate_window_;
    return false;
  }
  if (connected_ || !counted_enough_packets()) return false;
  connected_ = true;
  QZ_LOG_INFO("#action-bat_sw# 激光已连接");
  // With a capture running the swap stays open although the lidar is back, and end_battery_swap
  // has to close it; the caller gets true in both cases.
  if (!capture_running) {
    battery_swap_ = false;
    QZ_LOG_INFO("#action-bat_sw# 退出换电流程");
  }
  return true;
}

LidarWatch::Events LidarWatch::step(std::optional<bool> link_running, double unix_time) {
  const std::lock_guard lock(mutex_);
  ++steps_since_packet_;
  Events events;
  if (!battery_swap_) {
    events.link = laser_link_check(link_running, unix_time);
    check_stream();
    events.rate = check_rate(unix_time);
  } else if (connected_ && steps_since_packet_ >= kSilentStepsForOff) {
    // The link check does not run during a swap, so this counter stays at 0 until the swap ends.
    // That gives the returning stream a fresh 2 s before check_stream judges it.
    steps_since_link_change_ = 0;
    connected_ = false;
  }
  return events;
}

void LidarWatch::follow_clock(std::span<const std::uint8_t> frame) {
  if (frame.size() != hld::kFrameBytes) return;
  const bool synchronised = frame[hld::kClockStateOffsetInFrame] >= hld::kLowestSynchronisedState;
  if (std::exchange(synchronised_, synchronised) == synchronised) return;
  if (synchronised) {
    QZ_LOG_INFO("激光已授时");
  } else {
    QZ_LOG_WARN("激光授时异常");
  }
}

bool LidarWatch::counted_enough_packets() {
  packets_since_return_ = (packets_since_return_ + 1) % kPacketsToTrustAgain;
  return packets_since_return_ == 0;
}

std::optional<LASER_LINK_EVENT_STRUCT> LidarWatch::laser_link_check(std::optional<bool> running,
                                                                    double now) {
  ++steps_since_link_change_;
  if (!running) return std::nullopt;
  // Built before the state below changes, so the gap is the length of the state that is ending: a
  // link that returns on the 37th step after its loss reports 3.7 s.
  const LASER_LINK_EVENT_STRUCT event{
      .link_status = *running,
      .unlink_time = loss_time_,
      .unlink_gap = static_cast<double>(steps_since_link_change_) / kStepsPerSecond};
  if (*running == connected_) {
    // The loss itself yields no event. The first one follows after 100 steps, with a gap of 10.0
    // s, and repeats every 10 s while the link stays down.
    const bool report = !connected_ && steps_since_link_change_ % kStepsPerLossReport == 0;
    return report ? std::optional(event) : std::nullopt;
  }
  connected_ = *running;
  steps_since_link_change_ = 0;
  if (connected_) {
    QZ_LOG_INFO("#state-conn# laser link up: unlink_gap = %lf", event.unlink_gap);
    return event;
  }
  loss_time_ = now;
  QZ_LOG_WARN("#state-conn# laser link down: unlink_time = %lf", now);
  return std::nullopt;
}

void LidarWatch::check_stream() {
  // A link that has just come up gets 2 s of its own, as the packet silence may date from before.
  if (stream_error_ || !connected_ || steps_since_packet_ < kSilentStepsForError ||
      steps_since_link_change_ < kSilentStepsForError) {
    return;
  }
  stream_error_ = true;
  QZ_LOG_WARN("#error-data# 激光未断连，但是超过2秒没收到数据");
}

std::optional<PCAP_RATE_EVENT_STRUCT> LidarWatch::check_rate(double now) {
  if (!connected_) packets_in_rate_window_ = 0;
  // A window opens with its first packet, so complete silence gives no rate event and is left to
  // check_stream.
  if (packets_in_rate_window_ == 0) {
    steps_in_rate_window_ = 0;
    return std::nullopt;
  }
  if (++steps_in_rate_window_ < kRateWindowSeconds * kStepsPerSecond) return std::nullopt;
  steps_in_rate_window_ = 0;
  // Integer division: 79,999 packets in the window give 7999 and count as low, 80,000 do not.
  const int rate = std::exchange(packets_in_rate_window_, 0) / kRateWindowSeconds;
  QZ_LOG_DEBUG("rate = %dfps", rate);
  const bool low = rate < kLowestPacketsPerSecond;
  if (std::exchange(rate_low_, low) == low) return std::nullopt;
  if (low) {
    QZ_LOG_WARN("#error-data# PCAP帧率异常: rate = %dfps", rate);
  } else {
    QZ_LOG_INFO("PCAP帧率恢复正常: rate = %dfps", rate);
  }
  return PCAP_RATE_EVENT_STRUCT{.time = now, .rate_status = !low, .rate = rate};
}

void LidarWatch::begin_battery_swap() {
  const std::lock_guard lock(mutex_);
  battery_swap_ = true;
}

bool LidarWatch::end_battery_swap() {
  const std::lock_guard lock(mutex_);
  return std::exchange(battery_swap_, false);
}

bool LidarWatch::in_battery_swap() const {
  const std::lock_guard lock(mutex_);
  return battery_swap_;
}

bool LidarWatch::connected() const {
  const std::lock_guard lock(mutex_);
  return connected_;
}

bool LidarWatch::stream_error() const {
  const std::lock_guard lock(mutex_);
  return stream_error_;
}

bool LidarWatch::synchronised() const {
  const std::lock_guard lock(mutex_);
  return synchronised_;
}

}  // namespace qz::laser
