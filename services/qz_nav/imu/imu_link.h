#pragma once

#include <thread>

#include "framework/link/mcc.h"
#include "services/qz_nav/imu/imu_stream.h"

namespace qz::nav {

// The IMU link on /dev/ttyS7 and the two tasks that drive its stream. The link instance must be
// destroyed before this is.
class ImuLink {
 public:
  ImuLink(const NavState& state, ImuStream::TiltSink to_tilt);

  // Does nothing once it has succeeded.
  Result mcu_imu_link_thread_start(const MccInstance& instance);

  bool mcu_imu_ready() const { return ready_; }

  // Empty until the link is ready.
  MccLink getMcuImuLink() const { return ready_ ? link_ : nullptr; }

  const ImuStream& stream() const { return stream_; }

 private:
  Result mcu_imu_link_init(const MccInstance& instance);
  Result mcu_imu_link_req_imr_head_send() const;

  ImuStream stream_;
  MccLink link_;
  std::atomic<bool> ready_ = false;
  std::jthread pipe_task_;
  std::jthread link_task_;
};

}  // namespace qz::nav
