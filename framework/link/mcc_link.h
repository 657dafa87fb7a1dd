#pragma once

// Private to the link layer.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "framework/link/mcc.h"

namespace qz {

class mcc_link : public std::enable_shared_from_this<mcc_link> {
 public:
  // The silence after which an unfinished frame no longer holds back whole ones behind it.
  static constexpr std::chrono::milliseconds kQuietTime{100};

  mcc_link(mcc_instance& instance, unsigned index, mcc_link_cfg config);

  unsigned index() const { return index_; }
  Result release();

  // Runs one of the operations below under the lock, provided that the link is still usable.
  template <typename Operation>
  Result locked(Operation operation) {
    const std::lock_guard lock(mutex_);
    return instance_ && !broken_ ? operation(*this) : kErrNoHandle;
  }
  Result set_identity(MavlinkIdentity identity);
  Result set_handler(std::uint32_t id, MccHandler handler);
  Result set_event_callback(MccEventCallback callback);
  Result start();
  Result stop();
  Result send_raw(ByteView bytes);
  Result send_bsp(const common_lib_cfg& header, ByteView payload);
  Result send_mavlink(std::uint32_t message_id, ByteView payload);

  // For the instance's thread.
  void on_ready(std::uint32_t epoll_events);
  void skip_false_start_if_quiet();

 private:
  bool is_socket() const { return node_.empty(); }
  Result transmit(ByteView bytes);
  void flush_backlog();
  std::optional<std::size_t> exchange(std::uint32_t epoll_events, std::span<std::uint8_t> buffer);
  void close_and_report();
  std::shared_ptr<const MccEventCallback> event_callback();

  void bsp_frame_handler(const Bsp_Frame& frame);
  void mavlink_frame_default_handler(const MavlinkMessage& message);
  void call_handler(std::uint32_t id, ByteView payload);

  const unsigned index_;
  const MccProtocol protocol_;
  const std::string node_;
  const UartSettings uart_;

  std::mutex mutex_;
  mcc_instance* instance_;  // none once released
  UniqueFd fd_;
  bool started_ = false;
  bool broken_ = false;
  bool awaits_room_ = false;
  Bytes frame_;
  Bytes backlog_;
  std::uint8_t bsp_sequence_ = 0;
  Bsp_Frame last_received_;  // without its payload
  MavlinkChannel channel_;
  // Shared, so that one can run outside the lock while it is being replaced.
  std::map<std::uint32_t, std::shared_ptr<const MccHandler>> handlers_;
  std::shared_ptr<const MccEventCallback> on_event_;

  // Only the instance's thread uses these.
  BspDecoder bsp_decoder_;
  MavlinkDecoder mavlink_decoder_;
  std::optional<std::chrono::steady_clock::time_point> quiet_at_;
};

}  // namespace qz
