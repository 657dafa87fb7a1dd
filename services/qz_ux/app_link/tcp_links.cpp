#include "services/qz_ux/app_link/tcp_links.h"

namespace qz::ux {
namespace {

constexpr unsigned kMaxSilentSeconds = 5;

}  // namespace

Result TcpLinks::open(const CommandTable& commands, std::function<void()> on_main_client) {
  main_commands_ = {on_message(this, &TcpLinks::pad_server_heart_beat_handler)};
  for (const auto& [id, handler] : commands) {
    main_commands_.push_back({id, [this, handler = handler](const MccLink& link, ByteView payload) {
                                in_command_ = true;
                                handler(link, payload);
                                in_command_ = false;
                              }});
  }
  other_commands_ = {{slam_heart_beat::kSpec.id, [this](const MccLink& link, ByteView payload) {
                        pad_server_other_heart_beat_handler(
                            link, decode_payload<slam_heart_beat>(payload));
                      }}};
  on_main_client_ = std::move(on_main_client);

  instance_ = mcc_instance_create();
  if (!instance_) return kErrFailed;
  server_ = tcp_instance_create(
      {.port = kAppLinkPort,
       .on_accept = std::bind_front(&TcpLinks::pad_server_accept_handler, this)});
  return server_ ? kOk : kErrFailed;
}

void TcpLinks::close() {
  server_.reset();
  const std::lock_guard lock(mutex_);
  mcc_link_deinit(main_.assign(nullptr));
  mcc_link_deinit(other_.assign(nullptr));
}

// The lock keeps the new link's first heartbeat, or its close, waiting until it has its role.
void TcpLinks::pad_server_accept_handler(UniqueFd socket, const TcpPeer& peer) {
  QZ_LOG_INFO("#action-client# %s:%u connect pad server", peer.address.c_str(), peer.port);
  std::unique_lock lock(mutex_);
  const bool second = main_.active();
  if (second) QZ_LOG_INFO("#action-client# new connection comes");
  const MccLink link =
      open_link(instance_, std::move(socket), second ? other_commands_ : main_commands_,
                std::bind_front(&TcpLinks::pad_server_link_event_handler, this));
  if (!link) return;

  if (second) {
    if (const MccLink last = other_.assign(link)) {
      QZ_LOG_INFO("#action-client# release last pad other linkIndex:%u", mcc_link_index(last));
      mcc_link_deinit(last);
    }
    QZ_LOG_INFO("#action-client# new pad other linkIndex=%u", mcc_link_index(link));
    return;
  }
  main_.assign(link);
  silent_seconds_ = 0;
  QZ_LOG_INFO("#action-client# pad linkIndex:%u", mcc_link_index(link));
  lock.unlock();
  on_main_client_();
}

void TcpLinks::pad_server_link_event_handler(const MccLink& closed) {
  const std::lock_guard lock(mutex_);
  if (closed == main_.link()) {
    main_.assign(nullptr);
    QZ_LOG_INFO("#action-client# pad server link closed, linkIndex:%u", mcc_link_index(closed));
  } else if (closed == other_.link()) {
    other_.assign(nullptr);
    QZ_LOG_INFO("#action-client# pad server other linkIndex:%u closed", mcc_link_index(closed));
  }
}

void TcpLinks::pad_server_heart_beat_handler(slam_heart_beat heartbeat) {
  const std::lock_guard lock(mutex_);
  silent_seconds_ = 0;
  if (std::exchange(client_type_, heartbeat.clientType) != heartbeat.clientType) {
    QZ_LOG_INFO("clientType=%u", client_type_);
  }
  if (session_id_ != text_of(heartbeat.sessionId)) {
    session_id_ = text_of(heartbeat.sessionId);
    QZ_LOG_INFO("sessionId: %s", session_id_.c_str());
  }
}

void TcpLinks::pad_server_other_heart_beat_handler(const MccLink& link,
                                                   const slam_heart_beat& heartbeat) {
  const std::lock_guard lock(mutex_);
  if (link != other_.link() || heartbeat.clientType != client_type_ ||
      text_of(heartbeat.sessionId) != session_id_) {
    return;
  }
  QZ_LOG_INFO("the same client comes, switch to main link");
  other_.assign(nullptr);
  if (const MccLink stale = main_.assign(nullptr)) {
    QZ_LOG_INFO("#action-client# deinit linkIndex:%u, switch to main link", mcc_link_index(stale));
    mcc_link_deinit(stale);
  }
  if (!register_commands(link, main_commands_)) {
    QZ_LOG_ERROR("swicth link, register cmd failed!");
    mcc_link_deinit(link);
    return;
  }
  main_.assign(link);
  silent_seconds_ = 0;
  QZ_LOG_INFO("switch success");
}

// No heartbeat is read while a command runs, and formatting a card can take long.
void TcpLinks::supervise() {
  const std::lock_guard lock(mutex_);
  if (!main_.active() || in_command_ || ++silent_seconds_ <= kMaxSilentSeconds) return;
  const MccLink silent = main_.assign(nullptr);
  QZ_LOG_ERROR("#action-client# pad heart beat recv timeout! release pad linkIndex:%u",
               mcc_link_index(silent));
  mcc_link_deinit(silent);
}

}  // namespace qz::ux
