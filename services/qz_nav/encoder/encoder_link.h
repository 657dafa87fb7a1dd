#pragma once

#include "services/qz_nav/encoder/encoder_stream.h"
#include "services/qz_nav/imu/imu_link.h"

namespace qz::nav {

// The link of the models with a rotating head, and the two tasks that drive its stream. This model
// has none, so the service does not start it. The link instance must be destroyed before this is.
class EncoderLink {
 public:
  // The samples come over the IMU's link or, without one, over /dev/ttyS5.
  EncoderLink(const NavState& state, const ImuLink* shared) : stream_(state), shared_(shared) {}

  // Does nothing once it has succeeded.
  Result mcu_enc_link_thread_start(const MccInstance& instance,
                                   const std::optional<EncoderSettings>& settings);

  bool mcu_enc_ready() const { return ready_; }
  const EncoderStream& stream() const { return stream_; }

 private:
  Result mcu_enc_link_init(const MccInstance& instance);

  EncoderStream stream_;
  const ImuLink* const shared_;
  std::atomic<bool> ready_ = false;
  std::jthread pipe_task_;
  std::jthread link_task_;
};

}  // namespace qz::nav
