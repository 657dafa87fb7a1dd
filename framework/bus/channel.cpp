/*
 * Implements the asking end of a request and reply stream on a local socket, plus two helpers that
 * the answering end shares. send() puts a preamble before the pieces and writes until a deadline,
 * and receive() collects bytes until a whole reply is there. Replies carry no request id and are
 * matched by order alone, so a stream whose position is in doubt is closed, not reused.
 */
#include "framework/bus/channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "framework/util/text.h"

namespace qz {

using Clock = std::chrono::steady_clock;

sockaddr_un channel_address(const std::string& path) {
  sockaddr_un address{.sun_family = AF_UNIX};
  set_text(address.sun_path, path);
  return address;
}

bool receive_available(int socket, Bytes& inbox) {
  std::uint8_t piece[16384];
  const ssize_t count = ::recv(socket, piece, sizeof piece, MSG_DONTWAIT);
  if (count > 0) inbox.insert(inbox.end(), piece, piece + count);
  // A count of 0 means that the peer has closed. EAGAIN and EINTR only mean that nothing was read
  // this time.
  return count > 0 || (count < 0 && (errno == EAGAIN || errno == EINTR));
}

bool Channel::open(const std::string& path) {
  close();
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const sockaddr_un address = channel_address(path);
  // On failure the new socket closes itself at the end of the scope and the channel stays closed.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    socket_ = std::move(socket);
  }
  return is_open();
}

void Channel::close() {
  socket_.reset();
  // Part of an old reply would otherwise be read as the start of the first one on the next
  // connection.
  inbox_.clear();
}

bool Channel::send(std::initializer_list<ByteView> pieces, std::chrono::milliseconds timeout) {
  RequestPreamble preamble;
  for (const ByteView piece : pieces) preamble.size += piece.size();
  // An oversized request is refused before anything is written, so the channel stays usable.
  if (!is_open() || preamble.size > kMaxChannelMessageBytes) return false;

  outbox_.clear();
  LittleEndianWriter writer(outbox_);
  writer.bytes(record_bytes(preamble));
  for (const ByteView piece : pieces) writer.bytes(piece);

  // One deadline covers all partial writes. Even with a time-out of 0 the socket is offered the
  // data once.
  const auto deadline = Clock::now() + timeout;
  for (ByteView rest = outbox_; !rest.empty();) {
    const ssize_t count = ::send(socket_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    const bool full = count < 0 && (errno == EAGAIN || errno == EINTR);
    if (count >= 0) {
      rest = rest.subspan(count);
    } else if (!full || !wait_for(POLLOUT, deadline)) {
      // After part of a request the stream cannot be used any more.
      if (!full || rest.size() < outbox_.size()) close();
      return false;
    }
  }
  return true;
}

std::optional<Reply> Channel::receive(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (is_open()) {
    const auto preamble = record_from<ReplyPreamble>(inbox_);
    // A reply of 100 data bytes is complete at 116 bytes in the inbox. Subtracting on the left
    // avoids an overflow from a huge announced size.
    if (preamble && inbox_.size() - sizeof *preamble >= preamble->size) {
      const auto data = inbox_.begin() + sizeof *preamble;
      Reply reply{.status = preamble->status != 0, .data = Bytes(data, data + preamble->size)};
      // Bytes behind this reply belong to the next one and stay.
      inbox_.erase(inbox_.begin(), data + preamble->size);
      return reply;
    }
    if (!wait_for(POLLIN, deadline)) break;
    if (!receive_available(socket_.get(), inbox_)) close();
  }
  return std::nullopt;
}

std::optional<Reply> Channel::request(std::initializer_list<ByteView> pieces,
                                      std::chrono::milliseconds timeout) {
  auto reply = send(pieces, timeout) ? receive(timeout) : std::nullopt;
  if (!reply) close();
  return reply;
}

bool Channel::wait_for(short events, Clock::time_point deadline) const {
  const auto remaining_ms = [deadline] {
    // Rounds up, so that 0.4 ms left gives a wait of 1 ms and not an early time-out. A deadline in
    // the past gives 0, a mere check.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  };
  pollfd watched{.fd = socket_.get(), .events = events};
  // The remaining time is computed anew after each interruption, so signals do not prolong the
  // wait.
  return TEMP_FAILURE_RETRY(::poll(&watched, 1, remaining_ms())) > 0;
}

}  // namespace qz
