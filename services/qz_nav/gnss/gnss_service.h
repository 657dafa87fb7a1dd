#pragma once

#include "messages/pipes.h"
#include "services/qz_nav/gnss/nmea_server.h"
#include "services/qz_nav/receiver/receiver.h"
#include "services/qz_nav/recording/raw_recorder.h"
#include "services/qz_nav/recording/record_pipe.h"

namespace qz::nav {

// Brings the receiver up and keeps it serving: records its data port into the project's _T.gps
// file, copies that to the SLAM service, and gives it the app's corrections and the user's
// settings. The link instance must be destroyed before this is.
class GnssService {
 public:
  // Gets the data port's bytes on the listen thread, while the device runs on real time.
  using Decoder = std::function<void(ByteView)>;

  GnssService(const NavState& state, DataLink& ux, Decoder decoder);

  // Waits up to 60 s for the board parameter, then configures the receiver, which takes 10 s and
  // more. After a failure call it again: what has succeeded is not repeated.
  Result gnss_start(const MccInstance& instance);

  // Any thread may call the rest.
  bool gnss_work_normal() const { return started_; }
  bool gnss_file_open() const { return file_.is_open(); }
  const Receiver& receiver() const { return receiver_; }

  void write_diff_data_to_board(ByteView corrections);
  // Corrections go to `sink` instead of the receiver's data port (the library's own-port mode).
  // Before the RTK data task starts.
  void corrections_to(std::function<Result(ByteView)> sink) { corrections_sink_ = std::move(sink); }
  Result gnss_user_config_angle_mask(std::uint32_t degrees);
  Result gnss_user_config_rtk_timeout(std::uint32_t seconds);
  Result gnss_user_config_reset_ephem();
  Result gnss_user_config_board_parm(ByteView payload);  // only the first one counts

 private:
  static constexpr std::int32_t kNoBoardParameter = -1;

  bool wait_for_board_parameter();
  GNSS_DRIVER_INIT_STRUCT receiver_setup();
  Result open_pipes();
  void gnss_rtcm_record_data_buffer(ByteView bytes);
  void gnss_monitor_task();
  void gnss_rtcm_to_board();
  void gnss_reconfig_monitor();

  const NavState& state_;
  const Decoder decoder_;
  std::function<Result(ByteView)> corrections_sink_;
  RawRecorder file_{kGnssFile};
  RecordPipe slam_pipe_{"slam rtcm", kSlamRtcmPipe, 1};
  ipc_channel corrections_;
  std::atomic<bool> recording_ = false;

  std::atomic<std::int32_t> board_parameter_ = kNoBoardParameter;
  std::atomic<std::uint32_t> angle_mask_deg_ = 10;
  std::atomic<std::uint32_t> rtk_timeout_s_ = 1;
  std::atomic<bool> reconfig_pending_ = false;
  bool configured_ = false;
  std::atomic<bool> started_ = false;
  std::uint64_t last_pass_ms_ = 0;

  NmeaServer nmea_;
  Receiver receiver_;
  std::jthread pipe_task_;
  std::jthread monitor_task_;
};

}  // namespace qz::nav
