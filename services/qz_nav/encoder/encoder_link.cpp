/*
 * Connects the encoder's data to an EncoderStream and runs the two tasks that drive it. The link
 * task tries to bring the link up on each tick until ready_ is set, and from then on watches for
 * lost data. The pipe task drains the stream's output from the start.
 */
#include "services/qz_nav/encoder/encoder_link.h"

#include "framework/log/log.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {
namespace {

constexpr std::uint32_t kEncoderDataCommand = 0x40;

}  // namespace

Result EncoderLink::mcu_enc_link_thread_start(const MccInstance& instance,
                                              const std::optional<EncoderSettings>& settings) {
  // The link task is started last, so a joinable one means that the whole start succeeded.
  if (link_task_.joinable()) return kOk;
  if (settings) stream_.mcu_enc_cfg_load(*settings);
  if (stream_.enc_fifo_init() != kOk) return kErrFailed;
  pipe_task_ = start_ticking("navEncFifo", kTick, [this] { stream_.mcu_enc_fifo_task(); });
  // The weak pointer keeps this task from prolonging the life of the link instance, which must go
  // first.
  link_task_ = start_ticking("navEncLink", kTick, [this, weak = std::weak_ptr(instance)] {
    if (ready_) return stream_.mcu_enc_link_data_status_handler();
    ready_ = mcu_enc_link_init(weak.lock()) == kOk;
  });
  return kOk;
}

Result EncoderLink::mcu_enc_link_init(const MccInstance& instance) {
  const MccLink link = shared_ ? shared_->getMcuImuLink()
                               : mcc_link_init(instance, {.protoType = MccProtocol::kCommonLib,
                                                          .node = "/dev/ttyS5",
                                                          .uart = {.baud = 460800}});
  if (!link) {
    QZ_LOG_WARN("%s", shared_ ? "wait mcu enc shared link init..." : "mcu enc link init error!");
    return kErrFailed;
  }
  mcc_link_cmd_register(link, kEncoderDataCommand, [this](auto&, ByteView payload) {
    stream_.mcu_enc_link_enc_data_handler(payload);
  });
  // A shared link belongs to the ImuLink and is not started here. An own link starts only after
  // the handler is registered, so its first samples find one.
  if (!shared_ && mcc_link_start(link) != kOk) {
    QZ_LOG_ERROR("mcu enc link start error! linkIndex=%u", mcc_link_index(link));
    mcc_link_deinit(link);
    return kErrFailed;
  }
  QZ_LOG_INFO("mcu enc init ok, linkIndex=%u", mcc_link_index(link));
  return kOk;
}

}  // namespace qz::nav
