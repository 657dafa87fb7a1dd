/*
 * Answers many clients on one listening socket from a single thread. After listen() has claimed
 * the path, each poll() does one round: it reads from the clients that are ready, passes every
 * whole request to on_request, replies at once, and then accepts at most one new client. An
 * unfinished request waits in its client's inbox for a later round. A slow handler holds up the
 * other clients.
 */
#include "framework/bus/channel_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

#include "framework/log/log.h"

namespace qz {
namespace {

// A client that has gone is no failure: the requests that it sent before are still to be read.
bool send_reply(int socket, const Reply& reply) {
  const ReplyPreamble preamble{.size = reply.data.size(), .status = reply.status};
  Bytes bytes;
  LittleEndianWriter(bytes).bytes(record_bytes(preamble)).bytes(reply.data);
  // The whole reply must fit into the socket buffer at once. Nothing keeps a remainder, so a
  // partial write counts as failure and the client is dropped.
  const ssize_t count = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return count == std::ssize(bytes) || (count < 0 && errno == EPIPE);
}

}  // namespace

std::optional<ChannelServer> ChannelServer::listen(const std::string& path, Handlers handlers) {
  // A connection that succeeds proves that someone is listening. Only otherwise is the file
  // removed, because bind() fails on a path that exists.
  if (Channel().open(path)) {
    QZ_LOG_ERROR("another process serves %s", path.c_str());
    return std::nullopt;
  }
  ::unlink(path.c_str());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const sockaddr_un address = channel_address(path);
  // The mode is set before listen(), so no client can connect until every user may.
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0666) != 0 || ::listen(listener.get(), SOMAXCONN) != 0) {
    QZ_LOG_ERROR("cannot listen on %s: %s", path.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  return ChannelServer(std::move(listener), std::move(handlers));
}

ChannelServer::ChannelServer(UniqueFd listener, Handlers handlers)
    : listener_(std::move(listener)), handlers_(std::move(handlers)) {}

void ChannelServer::poll(std::chrono::milliseconds timeout) {
  // Entry i belongs to clients_[i] and the listener comes last; the loop below relies on this
  // order.
  std::vector<pollfd> watched;
  watched.reserve(clients_.size() + 1);
  for (const Client& client : clients_) watched.push_back({client.socket.get(), POLLIN});
  watched.push_back({listener_.get(), POLLIN});
  if (::poll(watched.data(), watched.size(), static_cast<int>(timeout.count())) <= 0) return;

  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (watched[i].revents == 0 || serve(clients_[i])) continue;
    // Only marks the client. Erasing it inside the loop would shift the later clients away from
    // their entries in `watched`.
    clients_[i].socket.reset();
    handlers_.on_disconnect(clients_[i].id);
  }
  std::erase_if(clients_, [](const Client& client) { return !client.socket; });

  if (watched.back().revents != 0) {
    UniqueFd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // Added after the loop because it has no entry in `watched` yet. Ids count up and are not
    // reused, unlike descriptor numbers.
    if (socket) clients_.push_back({.id = next_id_++, .socket = std::move(socket)});
  }
}

bool ChannelServer::serve(Client& client) {
  if (!receive_available(client.socket.get(), client.inbox)) return false;

  ByteView rest = client.inbox;
  while (const auto preamble = record_from<RequestPreamble>(rest)) {
    // Checked before the payload is complete, so that the inbox does not grow towards an absurd
    // announced size.
    if (preamble->kind != RequestPreamble::kSynchronous ||
        preamble->size > kMaxChannelMessageBytes) {
      QZ_LOG_WARN("malformed request on the channel, client dropped");
      return false;
    }
    if (rest.size() - sizeof *preamble < preamble->size) break;
    const Reply reply =
        handlers_.on_request(client.id, rest.subspan(sizeof *preamble, preamble->size));
    if (!send_reply(client.socket.get(), reply)) return false;
    rest = rest.subspan(sizeof *preamble + preamble->size);
  }
  // Drops what was handled: with 150 bytes in the inbox and 50 left in `rest`, the first 100 go.
  // It must wait until here because `rest` points into the inbox.
  client.inbox.erase(client.inbox.begin(), client.inbox.end() - rest.size());
  return true;
}

}  // namespace qz
