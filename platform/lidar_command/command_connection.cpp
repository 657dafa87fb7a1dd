/*
 * Exchanges command frames with the lidar over one blocking TCP socket whose waits are bounded by
 * timeouts. A query clears old input, sends its frame, then reads header and payload in turn until
 * an answer carries its command. Sending and receiving share broken_, which is never reset, so a
 * broken connection has to be replaced by a new one.
 */
#include "platform/lidar_command/command_connection.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>

namespace qz::lidar {
namespace {

// Applies to each recv, so an answer that arrives in pieces may take longer in total.
constexpr timeval kReceiveTimeout{.tv_sec = 1};
// Also bounds connect(). It is how long the kernel looks for an absent neighbour.
constexpr timeval kSendTimeout{.tv_sec = 3};
// Counts the header, so a payload may have 8192 - 8 = 8184 bytes. It keeps a received length from
// asking for a huge buffer.
constexpr std::size_t kMaxAnswerBytes = 8192;

}  // namespace

std::optional<CommandConnection> CommandConnection::open(const std::string& interface,
                                                         const std::string& address,
                                                         std::uint16_t port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int fd = socket.get();
  sockaddr_in peer{.sin_family = AF_INET, .sin_port = htons(port)};
  // The chain stops at the first failure. The send timeout has to be set before connect to bound
  // it.
  const bool connected =
      socket && ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) == 1 &&
      ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interface.c_str(), interface.size()) == 0 &&
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kReceiveTimeout, sizeof(timeval)) == 0 &&
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof(timeval)) == 0 &&
      ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
  return connected ? std::optional(CommandConnection(std::move(socket))) : std::nullopt;
}

void CommandConnection::send(Command command, ByteView payload) {
  const Bytes frame = encode_frame(command, payload);
  // A partly sent frame would put the lidar out of step, so it counts as broken too. MSG_NOSIGNAL
  // turns a closed peer into an error instead of a SIGPIPE.
  broken_ |= ::send(socket_.get(), frame.data(), frame.size(), MSG_NOSIGNAL) != std::ssize(frame);
}

std::optional<Bytes> CommandConnection::query(Command command, ByteView payload) {
  // A late answer to an earlier query with the same command would otherwise pass for this one's.
  discard_input();
  send(command, payload);
  while (const std::optional<Bytes> bytes = receive(kHeaderBytes)) {
    const std::optional<laserCmdFrame> header = decode_header(*bytes);
    if (!header || header->payload_length > kMaxAnswerBytes - kHeaderBytes) break;
    std::optional<Bytes> answer = receive(header->payload_length);
    // The payload is read before command and status are judged, so the next header comes next in
    // the stream. An empty payload still counts as an answer.
    if (!answer || header->command == command) return header->status == 0 ? answer : std::nullopt;
  }
  return std::nullopt;
}

void CommandConnection::discard_input() {
  std::uint8_t stale[kMaxAnswerBytes];
  // Ends when nothing is waiting or the peer has closed; the latter is noticed by the next
  // receive.
  while (::recv(socket_.get(), stale, sizeof stale, MSG_DONTWAIT) > 0) {
  }
}

std::optional<Bytes> CommandConnection::receive(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t filled = 0; filled < count;) {
    const ssize_t received = ::recv(socket_.get(), &bytes[filled], count - filled, 0);
    if (received > 0) {
      filled += received;
    } else if (received == 0 || errno != EINTR) {
      // A timeout leaves the connection usable. The test for 0 comes first because errno means
      // nothing then.
      broken_ |= received == 0 || errno != EAGAIN;
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace qz::lidar
