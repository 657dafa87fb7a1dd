#pragma once

#include <functional>

#include "framework/util/pipe.h"
#include "libs/gnss/records/records.h"
#include "messages/nav_ux_link.h"
#include "services/qz_nav/state/tick.h"
#include "services/qz_nav/tilt/epoch_ring.h"

namespace qz::nav {

// One pose record of the pose pipe, with the fields that are read.
struct PoseRecord {
  float time = 0;  // seconds of the GPS week
  std::uint8_t status = 0;
  std::uint8_t quality = 0;
  std::uint8_t satellites = 0;
  std::int32_t lat_e7 = 0;  // degrees
  std::int32_t lon_e7 = 0;
  std::int32_t height_mm = 0;
  float vertical_speed = 0;
  float horizontal_speed = 0;
  float track = 0;
  float horizontal_precision = 0;
  float vertical_precision = 0;
  std::uint16_t age = 0;
  std::int8_t environment = 0;

  static constexpr std::size_t kBytes = 68;
  static PoseRecord parse(ByteView bytes);  // of kBytes
};

// What the pose reader needs of the rest of the service.
struct PosePorts {
  std::function<bool()> receiver_positions;
  std::function<void(bool)> use_receiver_positions;
  std::function<void()> clean_imu_samples;
  std::function<std::uint32_t()> week;  // of the IMU samples
  std::function<std::uint32_t()> position_divider;
  std::function<void(NAV_UX_DATA_TYPE, ByteView)> to_ux;
};

// Takes the poses that stand in for the receiver's solutions from "/data/app/ipc/ux_pose_out_fifo".
// About 3 s without poses make the receiver the position source again; the first pose switches
// back. Every switch empties the IMU samples that wait for the tilt process. Main thread only.
class PosePipe {
 public:
  PosePipe(EpochRing& poses, PosePorts ports) : poses_(poses), ports_(std::move(ports)) {}

  Result nav_pose_out_fifo_init();
  // One read of the pipe.
  void nav_pose_fifo_data_handler();
  void take(const PoseRecord& pose);

  static std::uint32_t nav_slam_to_pos_type(const PoseRecord& pose);
  static IMU_GNSS_DATA_STRUCT imu_gnss_data_pack_set(const PoseRecord& pose, std::uint32_t week);

 private:
  void nav_slam_blh_upload(const PoseRecord& pose, std::uint32_t week) const;

  EpochRing& poses_;
  const PosePorts ports_;
  ipc_channel pipe_;
  int misses_ = 0;
  Divider uploads_;
  int environment_ = -1;
};

}  // namespace qz::nav
