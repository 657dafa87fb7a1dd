#pragma once

#include "framework/bus/message.h"
#include "messages/status.h"
#include "services/qz_nav/data_link/ux_settings.h"
#include "services/qz_nav/gnss/gnss_service.h"
#include "services/qz_nav/gnss/rtk_gnss.h"
#include "services/qz_nav/imu/imu_link.h"
#include "services/qz_nav/mcu/mcu_service.h"
#include "services/qz_nav/tilt/pose_pipe.h"
#include "services/qz_nav/tilt/tilt_process.h"

namespace qz::nav {

// The navigation service's modules, the order in which they start, and its status record.
class NavService {
 public:
  NavService();

  // For the main thread. While the receiver is being started, a tick takes that long.
  Result nav_init();
  void qz_nav_main_task();

  // For the message thread.
  McuService& mcu() { return mcu_; }
  void nav_process_web_cmd(const qz_platform_sal_message& message);
  void nav_process_host_utc_time_set(const qz_platform_sal_message& message);

  // On the way out of the process: stops the project as MSG_ID_PROJECT_STOP does, and returns once
  // its files are closed and reported.
  void nav_terminate();

 private:
  enum Status { NAV_STATUS_INIT, NAV_STATUS_WAIT_TIME, NAV_STATUS_WORKING, NAV_STATUS_RETRY };

  void rtk_data_task_strat();
  void rtk_data_parser_pass();
  void rtk_imu_ring_data_process();
  void nav_status_handler();
  Result start_links();
  Result mcu_link_thread_start(const std::optional<McuSettings>& settings);
  Result start_gnss();
  void nav_process_notify();
  ProcessStatus process_status() const;
  std::uint32_t error_bits(const McuStatus& mcu) const;

  NavState state_;
  UxSettings settings_;
  DataLink ux_;
  McuService mcu_{state_};
  // IMU samples for the tilt process, and the GNSS epochs and poses that they are paired with.
  ring_buf_cell<RTK_IMU_DATA_STRUCT> imu_ring_{2000};
  EpochRing receiver_epochs_;
  EpochRing pose_epochs_;
  ImuLink imu_;
  RtkGnss rtk_gnss_{ux_, receiver_epochs_, settings_.pos_div};
  GnssService gnss_;
  TiltProcess tilt_;
  PosePipe poses_;
  int parked_ticks_ = 0;

  Status status_ = NAV_STATUS_INIT;
  int retry_ticks_ = 0;
  int notify_ticks_ = 0;
  std::uint8_t imu_type_ = 0;
  // How the GNSS library reaches the receiver; nothing selects its own-port mode.
  const std::uint32_t usage_mode_ = RtkGnss::kReceiverDriver;

  // Last, so that their threads end before what they use.
  MccInstance instance_;
  std::jthread mcu_task_;
  std::jthread rtk_task_;
};

}  // namespace qz::nav
