#include "framework/util/single_client_udp.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz {
namespace {

constexpr int kSilentStepsToDrop = 250;
constexpr std::size_t kMaxDatagramBytes = 65535;

}  // namespace

SingleClientUdp::SingleClientUdp(Options options) : options_(std::move(options)) {
  if (open_socket()) {
    listener_ = start_thread("udp_listener", [this](std::stop_token stop) { listen(stop); });
  }
}

bool SingleClientUdp::open_socket() {
  const auto failed = [this](const char* step) {
    QZ_LOG_ERROR("%s %s failed", options_.name.c_str(), step);
    socket_.reset();
    return false;
  };
  socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket_) return failed("socket create");
  if (int bytes = options_.send_buffer_bytes; bytes > 0) {
    socklen_t size = sizeof bytes;
    if (::setsockopt(socket_.get(), SOL_SOCKET, SO_SNDBUF, &bytes, size) != 0) {
      return failed("setsockopt");
    }
    if (::getsockopt(socket_.get(), SOL_SOCKET, SO_SNDBUF, &bytes, &size) != 0) {
      return failed("getsockopt");
    }
    QZ_LOG_INFO("%s getsockopt success: buf_size = %d", options_.name.c_str(), bytes);
  }
  const sockaddr_in any{.sin_family = AF_INET, .sin_port = htons(options_.port)};
  return ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 ||
         failed("bind");
}

void SingleClientUdp::listen(const std::stop_token& stop) {
  const std::stop_callback wake(stop, [this] { ::shutdown(socket_.get(), SHUT_RD); });
  Bytes buffer(kMaxDatagramBytes);
  while (true) {
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    const ssize_t count = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &size);
    if (stop.stop_requested()) return;
    if (count >= 0 && options_.is_request(ByteView(buffer).first(count))) admit(sender);
  }
}

void SingleClientUdp::admit(const sockaddr_in& sender) {
  char host[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &sender.sin_addr, host, sizeof host);
  const int port = ntohs(sender.sin_port);
  const char* name = options_.name.c_str();

  const std::lock_guard lock(mutex_);
  if (!client_) {
    client_ = sender;
    silent_steps_ = 0;
    QZ_LOG_INFO("#action-client# %s receive request: %s:%d", name, host, port);
  } else if (client_->sin_addr.s_addr == sender.sin_addr.s_addr &&
             client_->sin_port == sender.sin_port) {
    silent_steps_ = 0;
    QZ_LOG_DEBUG("%s receive heartbeat: %s:%d", name, host, port);
  } else {
    QZ_LOG_WARN("#action-client# %s is busy: %s:%d", name, host, port);
    if (!options_.busy_answer.empty()) send_to(sender, options_.busy_answer);
  }
}

void SingleClientUdp::step_timeout() {
  const std::lock_guard lock(mutex_);
  if (!client_ || ++silent_steps_ < kSilentStepsToDrop) return;
  QZ_LOG_WARN("#action-client# %s is timeout", options_.name.c_str());
  client_.reset();
}

bool SingleClientUdp::has_client() const {
  const std::lock_guard lock(mutex_);
  return client_.has_value();
}

bool SingleClientUdp::send(ByteView datagram) {
  std::unique_lock lock(mutex_);
  const std::optional<sockaddr_in> client = client_;
  lock.unlock();
  if (client) send_to(*client, datagram);
  return client.has_value();
}

void SingleClientUdp::send_to(const sockaddr_in& receiver, ByteView datagram) const {
  ::sendto(socket_.get(), datagram.data(), datagram.size(), 0,
           reinterpret_cast<const sockaddr*>(&receiver), sizeof receiver);
}

}  // namespace qz
