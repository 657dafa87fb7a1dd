// The board's Bluetooth stack, as far as the scanner uses it: a named adapter that accepts RFCOMM
// connections.
//
// Here an RFCOMM channel N is the local stream socket /run/bluetooth/rfcommN and the adapter's name
// is the file /run/bluetooth/name. A port to a board replaces adapter.cpp with calls to its stack.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::bluetooth {

using Address = std::array<std::uint8_t, 6>;

struct Service {
  std::string uuid;
  std::uint8_t channel = 0;
  int max_clients = 0;  // that may wait to be accepted
  std::string name;
};

struct Connection {
  int socket = -1;  // carries the channel's bytes; the receiver of this record closes it
  Address peer{};
};

// An advertised service. Destroying it stops the listening and leaves its connections open.
class RfcommServer {
 public:
  // Null when the channel cannot be opened.
  static std::unique_ptr<RfcommServer> open(const Service& service);
  ~RfcommServer();
  RfcommServer(const RfcommServer&) = delete;
  RfcommServer& operator=(const RfcommServer&) = delete;

  // Nothing when nobody has connected in time.
  std::optional<Connection> accept(std::chrono::milliseconds timeout);

  int descriptor() const { return socket_; }

 private:
  RfcommServer(int socket, std::string path) : socket_(socket), path_(std::move(path)) {}

  int socket_;
  std::string path_;
};

// Brings the stack up; needed once before anything else. `config_folder` holds the stack's own
// settings and may be empty.
[[nodiscard]] bool enable_adapter(std::string_view config_folder);

std::string local_name();
[[nodiscard]] bool set_local_name(std::string_view name);

}  // namespace platform::bluetooth
