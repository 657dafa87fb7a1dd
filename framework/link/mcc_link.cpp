#include "framework/link/mcc_link.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>

#include "framework/link/mcc_instance.h"
#include "framework/log/log.h"

namespace qz {
namespace {

constexpr std::size_t kReadBytes = 4096;
constexpr std::size_t kMaxBacklogBytes = 64 << 10;

bool would_block() { return errno == EAGAIN || errno == EINTR; }

template <typename Operation>
Result with_link(const MccLink& link, Operation operation) {
  const Result result = link ? link->locked(operation) : kErrNoHandle;
  if (result == kErrNoHandle) QZ_LOG_DEBUG("link not used, already deinit?");
  return result;
}

}  // namespace

mcc_link::mcc_link(mcc_instance& instance, unsigned index, mcc_link_cfg config)
    : index_(index),
      protocol_(config.protoType),
      node_(std::move(config.node)),
      uart_(config.uart),
      instance_(&instance),
      fd_(std::move(config.socket)),
      channel_{.dialect = config.dialect},
      mavlink_decoder_({config.dialect}) {}

Result mcc_link::release() {
  // Handlers may hold this link, and are destroyed only after the lock is gone.
  decltype(handlers_) handlers;
  decltype(on_event_) on_event;
  const auto keep_alive = shared_from_this();
  const std::lock_guard lock(mutex_);
  if (!instance_) return kErrNoHandle;
  stop();
  handlers.swap(handlers_);
  on_event.swap(on_event_);
  std::exchange(instance_, nullptr)->free_slot(index_);
  return kOk;
}

Result mcc_link::set_identity(MavlinkIdentity identity) {
  if (protocol_ != MccProtocol::kMavlink) return kErrFailed;
  channel_.system_id = identity.system_id;
  channel_.component_id = identity.component_id;
  return kOk;
}

Result mcc_link::set_handler(std::uint32_t id, MccHandler handler) {
  if (protocol_ == MccProtocol::kRaw) return kErrFailed;
  handlers_[id] = handler ? std::make_shared<const MccHandler>(std::move(handler)) : nullptr;
  return kOk;
}

Result mcc_link::set_event_callback(MccEventCallback callback) {
  on_event_ = callback ? std::make_shared<const MccEventCallback>(std::move(callback)) : nullptr;
  return kOk;
}

Result mcc_link::start() {
  if (started_) return kOk;
  if (!is_socket() && (hal_uart_open(node_, UartMode::kNonBlocking, fd_) != kOk ||
                       hal_uart_option_set(fd_, uart_) != kOk)) {
    return kErrFailed;
  }
  started_ = instance_->control(EPOLL_CTL_ADD, index_, fd_, EPOLLIN);
  return started_ ? kOk : kErrFailed;
}

Result mcc_link::stop() {
  if (started_) instance_->control(EPOLL_CTL_DEL, index_, fd_, 0);
  started_ = awaits_room_ = false;
  backlog_.clear();
  fd_.reset();
  return kOk;
}

Result mcc_link::send_raw(ByteView bytes) {
  return protocol_ == MccProtocol::kRaw ? transmit(bytes) : kErrFailed;
}

Result mcc_link::send_bsp(const common_lib_cfg& header, ByteView payload) {
  if (protocol_ != MccProtocol::kCommonLib) return kErrFailed;
  const bool is_answer = header.type == BspFrameType::kAnswer;
  const Bsp_Frame frame{.sequence = is_answer ? last_received_.sequence : ++bsp_sequence_,
                        .source = header.source,
                        .destination = is_answer ? last_received_.source : header.destination,
                        .type = header.type,
                        .answer_code = header.answer_code,
                        .command = is_answer ? last_received_.command : header.command,
                        .payload = payload};
  return bsp_frame_encode(frame, frame_) ? transmit(frame_) : kErrFailed;
}

Result mcc_link::send_mavlink(std::uint32_t message_id, ByteView payload) {
  if (protocol_ != MccProtocol::kMavlink) return kErrFailed;
  return mavlink_finalize_message_chan(channel_, message_id, payload, frame_) ? transmit(frame_)
                                                                              : kErrFailed;
}

Result mcc_link::transmit(ByteView bytes) {
  if (!started_ || backlog_.size() >= kMaxBacklogBytes) return kErrFailed;
  backlog_.insert(backlog_.end(), bytes.begin(), bytes.end());
  flush_backlog();
  return broken_ ? kErrFailed : kOk;
}

void mcc_link::flush_backlog() {
  const ssize_t count =
      is_socket() ? ::send(fd_.get(), backlog_.data(), backlog_.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                  : ::write(fd_.get(), backlog_.data(), backlog_.size());
  if (count > 0) backlog_.erase(backlog_.begin(), backlog_.begin() + count);
  if (count < 0 && !would_block()) {
    // The close is reported by the instance's thread, where the owner expects its callbacks.
    broken_ = true;
    ::shutdown(fd_.get(), SHUT_RDWR);
  }
  const bool awaits_room = !backlog_.empty();
  if (std::exchange(awaits_room_, awaits_room) != awaits_room) {
    instance_->control(EPOLL_CTL_MOD, index_, fd_, awaits_room ? EPOLLIN | EPOLLOUT : EPOLLIN);
  }
}

// Writes what waits and reads once. Nothing when the other end is gone.
std::optional<std::size_t> mcc_link::exchange(std::uint32_t epoll_events,
                                              std::span<std::uint8_t> buffer) {
  const std::lock_guard lock(mutex_);
  if (!started_) return 0;
  if (awaits_room_) flush_backlog();
  if (broken_) return std::nullopt;
  if (!is_socket()) {
    const auto count = hal_uart_read(fd_, buffer);
    return count == 0u && (epoll_events & EPOLLHUP) ? std::nullopt : count;
  }
  const ssize_t count = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (count > 0) return count;
  return count < 0 && would_block() ? std::optional<std::size_t>(0) : std::nullopt;
}

void mcc_link::on_ready(std::uint32_t epoll_events) {
  std::array<std::uint8_t, kReadBytes> buffer;
  const auto count = exchange(epoll_events, buffer);
  if (!count) return close_and_report();
  if (*count == 0) return;

  const ByteView bytes(buffer.data(), *count);
  quiet_at_ = std::chrono::steady_clock::now() + kQuietTime;
  if (protocol_ == MccProtocol::kCommonLib) {
    bsp_decoder_.feed(bytes, std::bind_front(&mcc_link::bsp_frame_handler, this));
  } else if (protocol_ == MccProtocol::kMavlink) {
    mavlink_decoder_.feed(bytes, std::bind_front(&mcc_link::mavlink_frame_default_handler, this));
  } else if (const auto on_event = event_callback()) {
    (*on_event)(shared_from_this(), MccEvent::kData, bytes);
  }
}

void mcc_link::skip_false_start_if_quiet() {
  if (!quiet_at_ || std::chrono::steady_clock::now() < *quiet_at_) return;
  quiet_at_.reset();
  bsp_decoder_.skip_false_start(std::bind_front(&mcc_link::bsp_frame_handler, this));
  mavlink_decoder_.skip_false_start(
      std::bind_front(&mcc_link::mavlink_frame_default_handler, this));
}

void mcc_link::close_and_report() {
  const auto on_event = event_callback();
  if (release() != kOk) return;
  if (!is_socket()) QZ_LOG_ERROR("%s hung up", node_.c_str());
  if (on_event) (*on_event)(shared_from_this(), MccEvent::kClosed, {});
}

std::shared_ptr<const MccEventCallback> mcc_link::event_callback() {
  const std::lock_guard lock(mutex_);
  return on_event_;
}

void mcc_link::bsp_frame_handler(const Bsp_Frame& frame) {
  {
    const std::lock_guard lock(mutex_);
    last_received_ = {.sequence = frame.sequence, .source = frame.source, .command = frame.command};
  }
  call_handler(frame.command, frame.payload);
}

void mcc_link::mavlink_frame_default_handler(const MavlinkMessage& message) {
  call_handler(message.id, message.payload());
}

void mcc_link::call_handler(std::uint32_t id, ByteView payload) {
  std::unique_lock lock(mutex_);
  const auto entry = handlers_.find(id);
  const auto handler = entry == handlers_.end() ? nullptr : entry->second;
  lock.unlock();
  if (handler) (*handler)(shared_from_this(), payload);
}

unsigned mcc_link_index(const MccLink& link) { return link ? link->index() : kMccMaxLinks; }

Result mcc_link_config(const MccLink& link, MavlinkIdentity identity) {
  return with_link(link, [&](mcc_link& self) { return self.set_identity(identity); });
}

Result mcc_link_cmd_register(const MccLink& link, std::uint32_t id, MccHandler handler) {
  return with_link(link, [&](mcc_link& self) { return self.set_handler(id, std::move(handler)); });
}

Result mcc_link_register_event_callback(const MccLink& link, MccEventCallback callback) {
  return with_link(link,
                   [&](mcc_link& self) { return self.set_event_callback(std::move(callback)); });
}

Result mcc_link_start(const MccLink& link) {
  return with_link(link, std::mem_fn(&mcc_link::start));
}

Result mcc_link_stop(const MccLink& link) { return with_link(link, std::mem_fn(&mcc_link::stop)); }

Result mcc_link_deinit(const MccLink& link) { return link ? link->release() : kErrNoHandle; }

Result mcc_link_send(const MccLink& link, ByteView bytes) {
  return with_link(link, [&](mcc_link& self) { return self.send_raw(bytes); });
}

Result mcc_link_send(const MccLink& link, const common_lib_cfg& header, ByteView payload) {
  return with_link(link, [&](mcc_link& self) { return self.send_bsp(header, payload); });
}

Result mcc_link_send(const MccLink& link, std::uint32_t message_id, ByteView payload) {
  return with_link(link, [&](mcc_link& self) { return self.send_mavlink(message_id, payload); });
}

}  // namespace qz
