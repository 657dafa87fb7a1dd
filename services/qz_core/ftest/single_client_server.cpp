#include "services/qz_core/ftest/single_client_server.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz::ftest {
namespace {

constexpr int kEpollSizeHint = 5;
constexpr int kIdleWaitMs = 100;
constexpr int kRoomWaitMs = 5;
constexpr std::size_t kChunkBytes = 1024;
constexpr timeval kSendTimeout{.tv_sec = 2, .tv_usec = 0};

}  // namespace

std::unique_ptr<SingleClientServer> SingleClientServer::open(ServerConfig config) {
  UniqueFd epoll(::epoll_create(kEpollSizeHint));
  if (!epoll) return nullptr;
  std::unique_ptr<SingleClientServer> server(
      new SingleClientServer(std::move(config), std::move(epoll)));
  SingleClientServer* self = server.get();
  server->listener_ = tcp_instance_create({.port = self->config_.port,
                                           .backlog = 1,
                                           .on_accept = [self](UniqueFd socket, const TcpPeer&) {
                                             self->accept_handler(std::move(socket));
                                           }});
  if (!server->listener_) {
    QZ_LOG_ERROR("%s server open failed!", self->config_.name.c_str());
    return nullptr;
  }
  server->receiver_ = start_thread(self->config_.name + "_recv",
                                   [self](const std::stop_token& stop) { self->recv_task(stop); });
  return server;
}

SingleClientServer::SingleClientServer(ServerConfig config, UniqueFd epoll)
    : config_(std::move(config)), epoll_(std::move(epoll)) {}

SingleClientServer::~SingleClientServer() {
  listener_.reset();
  receiver_ = {};
}

void SingleClientServer::accept_handler(UniqueFd socket) {
  const std::lock_guard lock(mutex_);
  QZ_LOG_INFO("new clientFd: %d", socket.get());
  if (client_) {
    QZ_LOG_INFO("new connection comes, disconnect last connection");
    QZ_LOG_INFO("close last clientFd:%d", client_.get());
    stop_locked();
  }
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout);
  client_ = std::move(socket);
  pending_ = false;
  if (config_.on_connect) config_.on_connect();
  epoll_event event{.events = EPOLLIN | EPOLLET, .data = {.fd = client_.get()}};
  QZ_LOG_INFO("epoll_ctl add fd:%d", client_.get());
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, client_.get(), &event) != 0) {
    QZ_LOG_ERROR("epoll control failed!");
  }
}

void SingleClientServer::recv_task(const std::stop_token& stop) {
  QZ_LOG_INFO("%s_server_recv_task is running...", config_.name.c_str());
  std::array<epoll_event, kEpollSizeHint> events{};
  while (!stop.stop_requested()) {
    bool waiting;
    {
      const std::lock_guard lock(mutex_);
      waiting = pending_;
    }
    const int count = ::epoll_wait(epoll_.get(), events.data(), events.size(),
                                   waiting ? kRoomWaitMs : kIdleWaitMs);
    if (count < 0 && errno != EINTR) {
      QZ_LOG_ERROR("epoll wait error!");
      sleep_unless_stopped(stop, std::chrono::milliseconds(10));
      continue;
    }
    const std::lock_guard lock(mutex_);
    bool readable = pending_;
    for (int i = 0; i < count; ++i) readable |= events[i].data.fd == client_.get();
    if (readable && client_) pending_ = !drain() && client_;
  }
}

bool SingleClientServer::drain() {
  std::array<std::uint8_t, kChunkBytes> buffer{};
  for (;;) {
    const std::size_t room = config_.room ? std::min(config_.room(), buffer.size()) : buffer.size();
    if (room == 0) return false;
    const ssize_t got = ::recv(client_.get(), buffer.data(), room, MSG_DONTWAIT);
    if (got > 0) {
      if (config_.on_data) config_.on_data(ByteView(buffer).first(static_cast<std::size_t>(got)));
      if (!client_) return true;  // the callback's send failed
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got < 0) QZ_LOG_ERROR("g_clientFd read error: %s", std::strerror(errno));
    QZ_LOG_INFO("Client disconnected!");
    stop_locked();
    return true;
  }
}

int SingleClientServer::send_data(ByteView bytes) {
  const std::lock_guard lock(mutex_);
  if (bytes.data() == nullptr) {
    QZ_LOG_ERROR("send fault:parm error!");
    return -1;
  }
  if (!client_) {
    QZ_LOG_ERROR("send fault:Client disconnected!");
    return -1;
  }
  const ssize_t sent = ::send(client_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (sent < 0) {
    QZ_LOG_ERROR("g_clientFd send error: %s", std::strerror(errno));
    QZ_LOG_INFO("Client disconnected!");
    stop_locked();
    return -1;
  }
  return static_cast<std::size_t>(sent) == bytes.size() ? 0 : -1;
}

void SingleClientServer::stop() {
  const std::lock_guard lock(mutex_);
  stop_locked();
}

void SingleClientServer::stop_locked() {
  if (!client_) return;
  QZ_LOG_INFO("epoll_ctl delete fd:%d", client_.get());
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, client_.get(), nullptr) != 0) {
    QZ_LOG_ERROR("epoll_ctl delete error!");
  }
  client_.reset();
  pending_ = false;
  QZ_LOG_INFO("%s_server_stop", config_.name.c_str());
}

}  // namespace qz::ftest
