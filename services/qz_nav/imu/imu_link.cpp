#include "services/qz_nav/imu/imu_link.h"

#include "framework/log/log.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {

ImuLink::ImuLink(const NavState& state, ImuStream::TiltSink to_tilt)
    : stream_(
          state, [this] { return mcu_imu_link_req_imr_head_send(); }, std::move(to_tilt)) {}

Result ImuLink::mcu_imu_link_thread_start(const MccInstance& instance) {
  if (link_task_.joinable()) return kOk;
  if (stream_.open_copy_pipe() != kOk || stream_.imu_fifo_init() != kOk) return kErrFailed;
  pipe_task_ = start_ticking("navImuFifo", kTick, [this] { stream_.mcu_imu_fifo_task(); });
  link_task_ = start_ticking("navImuLink", kTick, [this, weak = std::weak_ptr(instance)] {
    if (ready_) return stream_.tick();
    ready_ = mcu_imu_link_init(weak.lock()) == kOk;
  });
  return kOk;
}

Result ImuLink::mcu_imu_link_init(const MccInstance& instance) {
  link_ = mcc_link_init(
      instance,
      {.protoType = MccProtocol::kCommonLib, .node = "/dev/ttyS7", .uart = {.baud = 921600}});
  if (!link_) {
    QZ_LOG_ERROR("mcu imu link init error!");
    return kErrFailed;
  }
  mcc_link_cmd_register(link_, kImrHeadCommand | kBspAnswerBit, [this](auto&, ByteView payload) {
    stream_.mcu_imu_link_imr_head_handler(payload);
  });
  mcc_link_cmd_register(link_, kImrDataCommand, [this](auto&, ByteView payload) {
    stream_.mcu_imu_link_imr_data_handler(payload);
  });
  if (mcc_link_start(link_) != kOk) {
    QZ_LOG_ERROR("mcu imu link start error! linkIndex=%u", mcc_link_index(link_));
    mcc_link_deinit(link_);
    return kErrFailed;
  }
  QZ_LOG_INFO("mcu imu linkIndex=%u", mcc_link_index(link_));
  return kOk;
}

Result ImuLink::mcu_imu_link_req_imr_head_send() const {
  if (mcc_link_send(link_, {.command = kImrHeadCommand}, {}) != kOk) {
    QZ_LOG_ERROR("mcu cmd link send req imr head error! linkIndex=%u", mcc_link_index(link_));
    return kErrFailed;
  }
  QZ_LOG_INFO("mcu cmd link req imr head send success");
  return kOk;
}

}  // namespace qz::nav
