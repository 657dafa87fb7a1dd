#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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

  // How the library reaches the receiver. kReceiverDriver: it is fed the data-port bytes and opens
  // no port of the receiver's, which the receiver driver owns. kOwnPorts: it opens the command
  // port itself, subscribes its logs and takes the corrections; nothing in the service selects it.
  enum UsageMode : std::uint32_t { kReceiverDriver = 0, kOwnPorts = 1 };

  // Before any bytes are fed.
  Result rtk_gnss_init(std::uint32_t mode = kReceiverDriver);
  std::uint32_t usage_mode() const { return usage_mode_; }
  // In the own-port mode, corrections from qz_ux go to the library rather than to the data port.
  Result rtk_gnss_pub_diffdata(ByteView corrections);
  // On the receiver's listen thread: decodes what is complete and runs the records' handling.
  void rtk_gnss_data_write_to_buf(ByteView bytes);

  // Only hands the bytes to the library, for a later decode step; kErrFailed for no bytes.
  Result write_gnss_data_to_ring_buffer(ByteView bytes);

  // The receiver's time, kept for the IMU time stamps; kErrFailed for no time.
  Result update_gnss_time(const qz::gnss::DAT_STRUCT_TIME* time);
  qz::gnss::DAT_STRUCT_TIME get_gnss_time() const;
  Epoch latest_epoch() const;
  // The current epoch record, once per ECEF log (get_imu_gnss_data) or per position log
  // (get_imu_gnss_data_blh): kOk and a copy when one has come since the last call, else kErrFailed.
  // On the receiver's listen thread, as the records are written there.
  Result get_imu_gnss_data(IMU_GNSS_DATA_STRUCT& out);
  Result get_imu_gnss_data_blh(IMU_GNSS_DATA_STRUCT& out);

  // A stand-alone bench set-up: the library, the data link to qz_ux and its handlers
  // (`register_handlers`), then one library decode step and one data-link receive step a call.
  Result gnss_test_init(const std::function<void(DataLink&)>& register_handlers);
  void gnss_test_task();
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
  void log_gnss_data_init();

  DataLink& ux_;
  EpochRing& epochs_;
  const std::atomic<std::uint32_t>& position_divider_;
  Divider positions_;
  // Written on the receiver's listen thread only.
  IMU_GNSS_DATA_STRUCT record_{};
  std::uint8_t parts_seen_ = 0;
  bool xyz_seen_ = false;
  bool blh_seen_ = false;
  std::uint32_t usage_mode_ = kReceiverDriver;
  std::atomic<bool> blh_data_used_ = false;
  std::atomic<std::uint64_t> gnss_time_{0};  // week in the high half, milliseconds in the low
  mutable std::mutex epoch_mutex_;
  Epoch epoch_{};
};

}  // namespace qz::nav
