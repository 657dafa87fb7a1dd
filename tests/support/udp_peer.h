/*
 * Exchanges datagrams with a local port over one unconnected socket, which gets its own port at
 * the first send, so a test sends before it expects an answer.
 */
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace test {

// A UDP client of a port on this machine.
class UdpPeer {
 public:
  explicit UdpPeer(std::uint16_t port) : server_{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}} {}
  UdpPeer(const UdpPeer&) = delete;
  ~UdpPeer() { ::close(socket_); }

  void send(std::string_view bytes) const {
    ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&server_),
             sizeof server_);
  }

  // Waits for the next datagram.
  std::string receive() const {
    // Room for the largest length a UDP header can state, so no datagram is cut.
    std::string bytes(65535, '\0');
    bytes.resize(::recv(socket_, bytes.data(), bytes.size(), 0));
    return bytes;
  }

  bool has_waiting() const {
    // A zero timeout makes this a look, not a wait.
    pollfd readable{socket_, POLLIN, 0};
    return ::poll(&readable, 1, 0) > 0;
  }

 private:
  const sockaddr_in server_;
  const int socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
};

}  // namespace test
