/*
 * Imitates RFCOMM with Unix stream sockets that lie in one folder beside the file with the
 * adapter's name. enable_adapter creates that folder, so it has to run before a server can bind or
 * a name can be stored. A server owns its listening socket and socket file, while each accepted
 * descriptor passes to the caller.
 */
#include "platform/bluetooth/adapter.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform::bluetooth {
namespace {

const std::string kFolder = "/run/bluetooth";
const std::string kNameFile = kFolder + "/name";

// A local peer has no radio address, so its process id stands in.
Address address_of_peer(int socket) {
  // Stays zero if the query fails, which gives an all-zero address.
  ucred peer{};
  socklen_t size = sizeof peer;
  ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size);
  Address address{};
  // The lowest byte goes last: process 0x1234 becomes 00:00:00:00:12:34.
  for (std::size_t i = 0; i < sizeof peer.pid; ++i) {
    address[address.size() - 1 - i] = static_cast<std::uint8_t>(peer.pid >> (8 * i));
  }
  return address;
}

}  // namespace

std::unique_ptr<RfcommServer> RfcommServer::open(const Service& service) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) return nullptr;
  const std::string path = kFolder + "/rfcomm" + std::to_string(service.channel);
  // The server takes the socket over before bind, so its destructor cleans up on the failure path
  // too.
  std::unique_ptr<RfcommServer> server(new RfcommServer(socket, path));

  sockaddr_un address{.sun_family = AF_UNIX};
  // The last byte stays zero as terminator. A socket file left by an earlier run would make bind
  // fail, hence the unlink.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ::unlink(path.c_str());
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket, service.max_clients) != 0) {
    return nullptr;
  }
  return server;
}

RfcommServer::~RfcommServer() {
  ::unlink(path_.c_str());
  ::close(socket_);
}

std::optional<Connection> RfcommServer::accept(std::chrono::milliseconds timeout) {
  pollfd waiting{.fd = socket_, .events = POLLIN};
  // A signal also ends the wait, so an empty result may come before the timeout.
  if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  // The listener does not block, so a client that vanishes after poll cannot hang this call. On
  // Linux the accepted socket does not inherit that mode.
  const int socket = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
  if (socket < 0) return std::nullopt;
  return Connection{socket, address_of_peer(socket)};
}

bool enable_adapter(std::string_view /*config_folder*/) {
  std::error_code error;
  // The return value is false for a folder that already exists, so only the error code tells
  // failure.
  std::filesystem::create_directories(kFolder, error);
  return !error;
}

std::string local_name() {
  std::ifstream file(kNameFile);
  std::string name;
  std::getline(file, name);
  return name;
}

bool set_local_name(std::string_view name) {
  std::ofstream file(kNameFile);
  // Without the flush, a failed write would surface only in the destructor, after the result was
  // returned.
  return static_cast<bool>(file << name << std::flush);
}

}  // namespace platform::bluetooth
