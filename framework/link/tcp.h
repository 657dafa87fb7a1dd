#pragma once

// TCP over IPv4.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "framework/util/bytes.h"
#include "framework/util/result.h"
#include "framework/util/unique_fd.h"

namespace qz {

struct TcpPeer {
  std::string address;
  std::uint16_t port = 0;
};

struct TcpServerConfig {
  std::string address;  // empty: every interface
  std::uint16_t port = 0;
  int backlog = 1;
  // Runs on the server's thread. The socket is a blocking one.
  std::function<void(UniqueFd socket, const TcpPeer& peer)> on_accept;
};

// Accepts connections until it is destroyed, which waits for a running callback.
class TcpServer {
 public:
  TcpServer(UniqueFd listener, TcpServerConfig config);

 private:
  void accept_connections(const std::stop_token& stop) const;

  const UniqueFd listener_;
  const TcpServerConfig config_;
  std::jthread thread_;
};

// Empty (logged) when the port cannot be opened.
std::unique_ptr<TcpServer> tcp_instance_create(TcpServerConfig config);

// A blocking connection. One thread may read while others write or close.
struct TcpClient {
  UniqueFd socket;
};

Result tcp_client_open(const std::string& address, std::uint16_t port, TcpClient& client);

// kOk only when one send took all bytes.
Result tcp_client_write(const TcpClient& client, ByteView bytes);

// One receive. 0 when the connection has been closed or reset, nothing on another error.
std::optional<std::size_t> tcp_client_read(const TcpClient& client, std::span<std::uint8_t> buffer);

// Ends the connection and wakes a reader. The descriptor goes with the client or its next open.
void tcp_client_close(const TcpClient& client);

}  // namespace qz
