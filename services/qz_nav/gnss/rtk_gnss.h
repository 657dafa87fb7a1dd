#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "libs/gnss/api/gnss.h"
#include "services/qz_nav/data_link/data_link.h"
#include "services/qz_nav/state/tick.h"
#include "services/qz_nav/tilt/epoch_ring.h"

namespace qz::nav {

// The GNSS library as this service uses it: it is given the receiver's data-port bytes and hands
// back its records, which go on the bus and to qz_ux. One per process.
class RtkGnss {
 public:
  // The latest solution of the ECEF log, as the tilt process pairs it with IMU samples.
  struct Epoch {
    double pos[3];        // latitude, longitude (rad), height (m)
    double vel_enu[3];    // m/s
    double pos_sigma[3];  // north, east, up, m
    double vel_sigma[3];  // north, east, up, m/s
  };

  // Each complete epoch (time, velocity and, while they are the position source, position) goes
  // to `epochs` for the tilt process.
  // Position records go to qz_ux every `position_divider`-th.
  RtkGnss(DataLink& ux, EpochRing& epochs, const std::atomic<std::uint32_t>& position_divider);
  ~RtkGnss();

  // Before any bytes are fed; opens no port of the receiver's, which the receiver driver owns.
  Result rtk_gnss_init();
  // On the receiver's listen thread: decodes what is complete and runs the records' handling.
  void rtk_gnss_data_write_to_buf(ByteView bytes);

  qz::gnss::DAT_STRUCT_TIME get_gnss_time() const;
  Epoch latest_epoch() const;
  // Whether the GNSS solutions are the position source (rather than the poses).
  void gnss_blh_data_use(bool on) { blh_data_used_ = on; }
  bool gnss_blh_data_used() const { return blh_data_used_; }

 private:
  static std::int32_t device_pub_dat(qz::gnss::DAT_ID id, const void* data, std::int32_t length);
  void handle(qz::gnss::DAT_ID id, ByteView record);
  void on_xyz(const qz::gnss::DAT_STRUCT_XYZ_INFO& xyz);
  void on_blh(const qz::gnss::DAT_STRUCT_BLH& blh);
  void on_vel(const qz::gnss::DAT_STRUCT_VEL& vel);
  void complete(std::uint8_t part);

  DataLink& ux_;
  EpochRing& epochs_;
  const std::atomic<std::uint32_t>& position_divider_;
  Divider positions_;
  // Written on the receiver's listen thread only.
  IMU_GNSS_DATA_STRUCT record_{};
  std::uint8_t parts_seen_ = 0;
  std::atomic<bool> blh_data_used_ = false;
  std::atomic<std::uint64_t> gnss_time_{0};  // week in the high half, milliseconds in the low
  mutable std::mutex epoch_mutex_;
  Epoch epoch_{};
};

}  // namespace qz::nav
