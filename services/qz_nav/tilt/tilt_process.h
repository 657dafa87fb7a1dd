#pragma once

#include <atomic>
#include <functional>
#include <span>

#include "framework/util/pipe.h"
#include "libs/inclino/api/inclino.h"
#include "libs/tilt_core/records.h"
#include "messages/nav_ux_link.h"
#include "messages/tilt.h"
#include "services/qz_nav/data_link/ux_settings.h"
#include "services/qz_nav/imu/imr.h"
#include "services/qz_nav/state/tick.h"
#include "services/qz_nav/tilt/debug_log.h"
#include "services/qz_nav/tilt/epoch_ring.h"

namespace qz::nav {

// What the tilt process needs of the rest of the service.
struct TiltPorts {
  // Week and milliseconds of week of the receiver's time; 0 and 0 while unknown.
  std::function<std::pair<std::uint32_t, std::uint32_t>()> gnss_time;
  // Whether the receiver's own solutions are the position source, rather than the poses.
  std::function<bool()> receiver_positions;
  std::function<void(NAV_UX_DATA_TYPE, ByteView)> to_ux;
};

// Tilt-compensated position and attitude from IMU samples and GNSS solutions, and the two
// installation calibrations of the IMU. Runs on the RTK data task only, which the tilt core and
// the tilt-measurement library require; the getters may be read from any thread.
class TiltProcess {
 public:
  TiltProcess(UxSettings& settings, EpochRing& receiver_epochs, EpochRing& pose_epochs,
              TiltPorts ports);

  // -1 when the attitude pipe for the SLAM service cannot be opened; all else is done regardless.
  int imu_init();

  // 0 after a run of the tilt core; -1 when the sample is consumed without one (no GNSS time or
  // no solution yet); kErrNotReady when no solution can be paired yet, and the sample should be
  // offered again.
  Result imu_measure_process(const RTK_IMU_DATA_STRUCT& sample);

  // After a calibration has ended or been stopped, until the service restarts.
  bool parked() const { return parked_; }

  std::uint8_t get_imu_calib_flag() const { return calib_flag_; }
  std::uint8_t get_imu_calib_status() const { return calib_status_; }
  std::uint8_t get_imu_calib_ready() const { return calib_ready_; }

  // The decisions, apart for their tests.
  static float pole_length(double antenna_height);
  static std::uint32_t status_word(const qz::tilt::SURVEY_TILT& out);
  static TILT_REPLY_STRUCT reply_of(const qz::tilt::SURVEY_TILT& out, std::uint32_t status);
  // The "$GPFPD" line for the SLAM service; returns its length.
  static std::size_t fpd_sentence(const qz::tilt::SURVEY_TILT& out, std::span<char, 128> line);
  static MSG_IMU_CALIB_STATUS status_of(const qz::tilt::SURVEY_TILT& out);
  // Every how many runs with a new GNSS epoch a reply goes out; 0 and 1 mean every one.
  static std::int64_t reply_every(std::int32_t data_divider);

 private:
  void pair_epoch(const IMU_GNSS_DATA_STRUCT& epoch, double sample_seconds);
  void map_axes(const RTK_IMU_DATA_STRUCT& sample);
  void run_step();
  void take_mode_change();
  void tetrahedron_step();
  void level_table_step();
  void normal_step(bool reply_is_due);
  void publish(const MSG_IMU_CALIB_STATUS& status) const;
  void park(std::uint8_t status);
  void hand_parameters();
  void save_gnss(DebugLog& log, const IMU_GNSS_DATA_STRUCT* epoch);
  void save_imu(const RTK_IMU_DATA_STRUCT& sample);

  UxSettings& settings_;
  EpochRing& receiver_epochs_;
  EpochRing& pose_epochs_;
  const TiltPorts ports_;
  ipc_channel fpd_pipe_;

  qz::tilt::ZARPO_STRUCT input_{};
  qz::tilt::SURVEY_TILT output_{};
  qz::tilt::SURVEY_TILT_LOG log_{};
  tilt_data_double library_input_{};
  IMU_GNSS_DATA_STRUCT epoch_{};

  std::atomic<std::uint8_t> calib_flag_ = 0;
  std::atomic<std::uint8_t> calib_status_ = 0;
  std::atomic<std::uint8_t> calib_ready_ = 0;
  std::atomic<bool> parked_ = false;
  std::int32_t mode_ = 0;
  std::uint64_t runs_ = 0;
  bool filter_started_ = false;
  int forced_status_ = 0;
  int end_checks_ = 0;
  bool new_epoch_ = true;
  bool epoch_received_ = false;
  bool upload_ = false;
  double last_epoch_s_ = 0;
  bool parameters_set_ = false;
  Divider replies_;

  DebugLog raw_imu_log_{"raw_imu.dat", 4095};
  DebugLog change_imu_log_{"change_imu.dat", 4095};
  DebugLog gnss_log_{"gnss.dat", 4095};
  DebugLog gnss_2_log_{"gnss_2.dat", 4095};
  DebugLog vtp_log_{"imu_vtp.log", 1023};
};

}  // namespace qz::nav
