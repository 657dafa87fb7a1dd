#include "framework/link/tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "framework/log/log.h"
#include "framework/util/thread.h"

namespace qz {
namespace {

// Keeps a lasting failure, such as a lack of descriptors, from spinning.
constexpr std::chrono::milliseconds kAcceptRetryPause{100};

std::optional<sockaddr_in> endpoint(const std::string& address, std::uint16_t port) {
  sockaddr_in result{.sin_family = AF_INET, .sin_port = htons(port)};
  if (!address.empty() && ::inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1) {
    return std::nullopt;
  }
  return result;
}

UniqueFd new_socket() { return UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

bool enable(const UniqueFd& socket, int option) {
  const int on = 1;
  return ::setsockopt(socket.get(), SOL_SOCKET, option, &on, sizeof on) == 0;
}

}  // namespace

TcpServer::TcpServer(UniqueFd listener, TcpServerConfig config)
    : listener_(std::move(listener)),
      config_(std::move(config)),
      thread_(
          start_thread("tcpListen", [this](std::stop_token stop) { accept_connections(stop); })) {}

void TcpServer::accept_connections(const std::stop_token& stop) const {
  const std::stop_callback wake(stop, [this] { ::shutdown(listener_.get(), SHUT_RDWR); });
  while (!stop.stop_requested()) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    UniqueFd socket(
        ::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC));
    if (!socket) {
      sleep_unless_stopped(stop, kAcceptRetryPause);
      continue;
    }
    char address[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    config_.on_accept(std::move(socket), {address, ntohs(peer.sin_port)});
  }
}

std::unique_ptr<TcpServer> tcp_instance_create(TcpServerConfig config) {
  const auto local = endpoint(config.address, config.port);
  UniqueFd listener = new_socket();
  if (!local || !enable(listener, SO_REUSEADDR) || !enable(listener, SO_REUSEPORT) ||
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*local), sizeof *local) != 0 ||
      ::listen(listener.get(), config.backlog) != 0) {
    QZ_LOG_ERROR("cannot listen on %s:%u: %m", config.address.c_str(), config.port);
    return nullptr;
  }
  return std::make_unique<TcpServer>(std::move(listener), std::move(config));
}

Result tcp_client_open(const std::string& address, std::uint16_t port, TcpClient& client) {
  const auto remote = endpoint(address, port);
  if (!remote) return kErrBadArgument;
  UniqueFd socket = new_socket();
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*remote), sizeof *remote) != 0) {
    return kErrFailed;
  }
  client.socket = std::move(socket);
  return kOk;
}

Result tcp_client_write(const TcpClient& client, ByteView bytes) {
  if (bytes.empty()) return kErrBadArgument;
  const ssize_t count =
      TEMP_FAILURE_RETRY(::send(client.socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL));
  return count == std::ssize(bytes) ? kOk : kErrFailed;
}

std::optional<std::size_t> tcp_client_read(const TcpClient& client,
                                           std::span<std::uint8_t> buffer) {
  const ssize_t count =
      TEMP_FAILURE_RETRY(::recv(client.socket.get(), buffer.data(), buffer.size(), 0));
  if (count >= 0) return count;
  return errno == ECONNRESET ? std::optional<std::size_t>(0) : std::nullopt;
}

void tcp_client_close(const TcpClient& client) { ::shutdown(client.socket.get(), SHUT_RDWR); }

}  // namespace qz
