#include "services/qz_ux/rtk_net/net_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "framework/log/log.h"

namespace qz::ux {
namespace {

constexpr int kEpollSizeHint = 16;
constexpr int kMaxEvents = 16;
constexpr int kBacklog = 5;
constexpr std::uint64_t kListenerPlace = 0xFF;
constexpr std::uint64_t kWakeTag = UINT64_MAX;

std::uint64_t tag(int slot, std::uint64_t place) {
  return (static_cast<std::uint64_t>(slot) << 8) | place;
}

bool add_to(int epoll, int fd, std::uint64_t data) {
  epoll_event event{};
  event.events = EPOLLIN | EPOLLET;
  event.data.u64 = data;
  if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0) return true;
  QZ_LOG_ERROR("qzp epoll add failed");
  return false;
}

bool valid(int slot) { return slot >= 0 && slot < kNetSlots; }

}  // namespace

WaitFailures::Step WaitFailures::failed(int error) {
  if (error == EINTR) return {};
  const bool first = !failing_;
  failing_ = true;
  return {.log = first, .pause = true};
}

NetServer::NetServer()
    : epoll_(::epoll_create(kEpollSizeHint)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!epoll_ || !wake_) {
    QZ_LOG_ERROR("rtk qzp epoll init failed!");
    return;
  }
  add_to(epoll_.get(), wake_.get(), kWakeTag);
}

NetServer::~NetServer() {
  const std::lock_guard lock(mutex_);
  for (int slot = 0; slot < kNetSlots; ++slot) close_slot(slots_[slot], slot);
}

bool NetServer::dsm_net_server_init(int slot_index, std::uint16_t port, int server_type,
                                    Consumer consumer) {
  if (!valid(slot_index)) {
    QZ_LOG_ERROR("err netlink idex");
    return false;
  }
  const std::lock_guard lock(mutex_);
  Slot& slot = slots_[slot_index];
  close_slot(slot, slot_index);
  slot.server_type = server_type;
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener) {
    QZ_LOG_ERROR("creat socket err");
    return false;
  }
  QZ_LOG_INFO("socket:%d server type[%d]", listener.get(), server_type);
  const int on = 1;
  if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::setsockopt(listener.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    QZ_LOG_ERROR("setsockopt err");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  QZ_LOG_INFO("port:%d", port);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    QZ_LOG_ERROR("bind socket err :%d", errno);
    return false;
  }
  if (::listen(listener.get(), kBacklog) != 0) {
    QZ_LOG_ERROR("listen socket %d err", listener.get());
    return false;
  }
  slot.listener = std::move(listener);
  slot.consumer = std::move(consumer);
  slot.state = SlotState::kListening;
  QZ_LOG_INFO("server[%d] accepting socket:%d", slot_index, slot.listener.get());
  if (epoll_) add_to(epoll_.get(), slot.listener.get(), tag(slot_index, kListenerPlace));
  return true;
}

void NetServer::dsm_net_server_close(int slot_index) {
  if (!valid(slot_index)) return;
  const std::lock_guard lock(mutex_);
  close_slot(slots_[slot_index], slot_index);
}

void NetServer::close_slot(Slot& slot, int slot_index) {
  if (slot.listener && epoll_)
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, slot.listener.get(), nullptr);
  slot.listener.reset();
  for (int place = 0; place < kClientPlaces; ++place) close_client(slot, slot_index, place);
  slot.state = SlotState::kClosed;
  QZ_LOG_DEBUG("closed");
}

void NetServer::close_client(Slot& slot, int slot_index, int place) {
  UniqueFd& client = slot.clients[place];
  if (!client) return;
  if (epoll_) ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, client.get(), nullptr);
  QZ_LOG_INFO("#action-client# disconnect: %d [%d %s]", client.get(), errno, std::strerror(errno));
  client.reset();
  if (slot.count > 0) --slot.count;
  if (slot.count == 0 && slot.state != SlotState::kClosed) slot.state = SlotState::kListening;
  QZ_LOG_DEBUG("closed server[%d].client[%d] activeclient[%d]", slot_index, place, slot.count);
}

// Edge-triggered: every connection that is waiting is taken now.
void NetServer::dsm_net_server_accept(int slot_index) {
  const std::lock_guard lock(mutex_);
  Slot& slot = slots_[slot_index];
  while (slot.listener) {
    UniqueFd client(::accept4(slot.listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        QZ_LOG_ERROR("accept clientsockfd error: %s", std::strerror(errno));
      }
      if (errno == EINTR) continue;
      return;
    }
    if (slot.count >= kClientPlaces) {
      slot.state = SlotState::kRefused;
      QZ_LOG_WARN("server[%d] is full, connection refused", slot_index);
      continue;
    }
    int place = 0;
    while (slot.clients[place]) ++place;
    QZ_LOG_INFO("***new conect***");
    QZ_LOG_INFO("server id [%d], socket [%d], accept fd [%d]", slot_index, slot.listener.get(),
                client.get());
    slot.connection[place] = ++connections_;
    slot.clients[place] = std::move(client);
    ++slot.count;
    slot.state = SlotState::kConnected;
    if (epoll_) add_to(epoll_.get(), slot.clients[place].get(), tag(slot_index, place));
  }
}

// Edge-triggered: reads until the socket is empty or the peer has gone.
void NetServer::dsm_net_server_readfromserver_norm(int slot_index, int place) {
  for (;;) {
    std::array<std::uint8_t, kReadChunkBytes> chunk{};
    ssize_t count = 0;
    ClientId client;
    Consumer consumer;
    {
      const std::lock_guard lock(mutex_);
      Slot& slot = slots_[slot_index];
      if (!slot.listener || !slot.clients[place]) return;
      count = ::recv(slot.clients[place].get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        if (count < 0) QZ_LOG_ERROR("recv err:[%d:%s]", errno, std::strerror(errno));
        close_client(slot, slot_index, place);
        return;
      }
      client = {place, slot.connection[place]};
      consumer = slot.consumer;
    }
    if (consumer) consumer(client, ByteView(chunk).first(static_cast<std::size_t>(count)));
  }
}

bool NetServer::dsm_base_data_writeto_server(ByteView data, int slot_index) {
  if (!valid(slot_index)) return false;
  const std::lock_guard lock(mutex_);
  Slot& slot = slots_[slot_index];
  if (!slot.listener) {
    QZ_LOG_ERROR("pDsmNetLink->m_sockfd <= 0");
    return false;
  }
  if (slot.count == 0) return false;
  if (data.empty() || data.size() > kMaxBroadcastBytes) {
    QZ_LOG_ERROR("broadcast of %zu bytes refused", data.size());
    return false;
  }
  bool all_sent = true;
  for (int place = 0; place < kClientPlaces; ++place) {
    if (!slot.clients[place]) continue;
    const ssize_t sent =
        ::send(slot.clients[place].get(), data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(data.size())) continue;
    all_sent = false;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      close_client(slot, slot_index, place);
    }
  }
  return all_sent;
}

void NetServer::run() {
  if (!epoll_) return;
  std::array<epoll_event, kMaxEvents> events{};
  while (!stopping_) {
    const int count = ::epoll_wait(epoll_.get(), events.data(), kMaxEvents, -1);
    if (count < 0) {
      const int error = errno;
      const WaitFailures::Step step = wait_failures_.failed(error);
      if (step.log) QZ_LOG_ERROR("epoll wait error! %s", std::strerror(error));
      if (step.pause) std::this_thread::sleep_for(WaitFailures::kPause);
      continue;
    }
    wait_failures_.succeeded();
    for (int i = 0; i < count && !stopping_; ++i) {
      const std::uint64_t data = events[i].data.u64;
      if (data == kWakeTag) continue;
      const int slot = static_cast<int>(data >> 8);
      const auto place = data & 0xFF;
      if (!valid(slot)) continue;
      if (place == kListenerPlace) {
        QZ_LOG_DEBUG("server accept i=%d", slot);
        dsm_net_server_accept(slot);
      } else if (place < kClientPlaces) {
        dsm_net_server_readfromserver_norm(slot, static_cast<int>(place));
      }
    }
  }
}

void NetServer::stop() {
  stopping_ = true;
  const std::uint64_t one = 1;
  if (wake_) (void)!::write(wake_.get(), &one, sizeof one);
}

SlotState NetServer::state(int slot) const {
  if (!valid(slot)) return SlotState::kClosed;
  const std::lock_guard lock(mutex_);
  return slots_[slot].state;
}

int NetServer::client_count(int slot) const {
  if (!valid(slot)) return 0;
  const std::lock_guard lock(mutex_);
  return slots_[slot].count;
}

}  // namespace qz::ux
