/*
 * Answers lidar commands over TCP. The accept loop hands each client to a request loop, which
 * reads a header, then the payload it announces, lets the firmware make the answer and sends it,
 * cut or in pieces if the switches say so. Waits for input poll in 50 ms steps, so that a stop
 * request is noticed even when no client speaks.
 */
#include "sim/devices/lidar/command_port.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <system_error>
#include <thread>

#include "framework/util/unique_fd.h"

namespace sim {
namespace {

constexpr int kStopCheckMs = 50;
constexpr std::size_t kMaxPayloadBytes = 65536;
constexpr std::chrono::milliseconds kBetweenPieces{150};
constexpr int kOn = 1;

// A hang-up or a socket error also counts as readable; the call that follows then finds it out.
bool wait_readable(const qz::UniqueFd& socket, const std::stop_token& stop) {
  pollfd readable{.fd = socket.get(), .events = POLLIN};
  while (!stop.stop_requested()) {
    if (::poll(&readable, 1, kStopCheckMs) > 0) return true;
  }
  return false;
}

// Fills the whole span, since TCP may deliver a message in parts. False when the client closes, an
// error occurs or a stop comes first. An empty span succeeds at once, which is how a request
// without payload passes.
bool receive(const qz::UniqueFd& client, std::span<std::uint8_t> bytes,
             const std::stop_token& stop) {
  while (!bytes.empty() && wait_readable(client, stop)) {
    const ssize_t count = ::recv(client.get(), bytes.data(), bytes.size(), 0);
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
  }
  return bytes.empty();
}

// With a piece size of 10, a 25-byte answer goes out as 10, 10 and 5 bytes; 0 sends it whole.
// MSG_NOSIGNAL keeps a client that has left from ending the process with SIGPIPE.
void send_in_pieces(const qz::UniqueFd& client, qz::ByteView answer, std::size_t piece_bytes) {
  for (; piece_bytes > 0 && answer.size() > piece_bytes; answer = answer.subspan(piece_bytes)) {
    ::send(client.get(), answer.data(), piece_bytes, MSG_NOSIGNAL);
    std::this_thread::sleep_for(kBetweenPieces);
  }
  ::send(client.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
}

void serve_client(const qz::UniqueFd& client, LidarFirmware& firmware, Switches& switches,
                  const std::stop_token& stop) {
  ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &kOn, sizeof kOn);
  auto angle_files_to_cut = static_cast<int>(switches.number("cut_angle_files"));
  for (std::array<std::uint8_t, qz::lidar::kHeaderBytes> head; receive(client, head, stop);) {
    const auto header = qz::lidar::decode_header(head);
    // The length is checked before it sizes a buffer. Returning closes the connection.
    if (!header || header->payload_length > kMaxPayloadBytes) return;
    qz::Bytes payload(header->payload_length);
    if (!receive(client, payload, stop)) return;
    qz::Bytes answer = firmware.answer(header->command, payload);
    // The command is tested first, so that other requests do not use up the count.
    if (header->command == qz::lidar::Command::kGetAngleCorrection && angle_files_to_cut-- > 0) {
      answer.resize(answer.size() / 2);
    }
    send_in_pieces(client, answer, static_cast<std::size_t>(switches.number("piece_bytes")));
  }
}

}  // namespace

void serve_commands(LidarFirmware& firmware, Switches& switches, const std::stop_token& stop) {
  const qz::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in any{.sin_family = AF_INET, .sin_port = htons(qz::lidar::kCommandPort)};
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &kOn, sizeof kOn);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0) {
    throw std::system_error(errno, std::generic_category(), "command port");
  }
  while (wait_readable(listener, stop)) {
    const qz::UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client) serve_client(client, firmware, switches, stop);
  }
}

}  // namespace sim
