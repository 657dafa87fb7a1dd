#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "messages/lidar.h"

namespace qz::laser {

// Judges the lidar's link, its packet stream and its clock, and follows it through a battery swap.
// It does no I/O: its owner hands it packets and steps and publishes what they return. Thread-safe.
class LidarWatch {
 public:
  static constexpr std::chrono::milliseconds kStep{100};

  struct Events {
    std::optional<LASER_LINK_EVENT_STRUCT> link;
    std::optional<PCAP_RATE_EVENT_STRUCT> rate;
  };

  // Takes a captured Ethernet frame. True when it shows that the lidar is back after a swap.
  bool on_packet(std::span<const std::uint8_t> frame, bool capture_running);

  // Once per kStep. `link_running` is empty when the interface could not be asked.
  Events step(std::optional<bool> link_running, double unix_time);

  // During a swap the lidar is switched off, so its silence is no fault.
  void begin_battery_swap();
  // Returns whether one was under way.
  bool end_battery_swap();

  bool in_battery_swap() const;
  bool connected() const;
  bool stream_error() const;
  bool synchronised() const;

 private:
  void follow_clock(std::span<const std::uint8_t> frame);
  bool counted_enough_packets();
  std::optional<LASER_LINK_EVENT_STRUCT> laser_link_check(std::optional<bool> running, double now);
  void check_stream();
  std::optional<PCAP_RATE_EVENT_STRUCT> check_rate(double now);

  mutable std::mutex mutex_;
  bool connected_ = true;
  bool battery_swap_ = false;
  bool stream_error_ = false;
  bool synchronised_ = false;
  bool rate_low_ = false;
  double loss_time_ = 0;
  std::uint32_t steps_since_link_change_ = 0;
  std::uint32_t steps_since_packet_ = 0;
  int steps_in_rate_window_ = 0;
  int packets_in_rate_window_ = 0;
  int packets_since_return_ = 0;
};

}  // namespace qz::laser
