#pragma once

// The TCP server of the factory-test channels: one client at a time, the newest wins.
//
// One lock covers the link state, the connect callback (where the owner resets its receiver), every
// read with its data callback and every whole send, so that no thread sends to or reads from a
// socket that another is replacing, and two answers never mix.

#include <sys/epoll.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/link/tcp.h"
#include "framework/util/bytes.h"
#include "framework/util/unique_fd.h"

namespace qz::ftest {

struct ServerConfig {
  std::uint16_t port = 0;
  std::string name;  // "net" or "file", for the log lines
  // Under the lock, on the receive thread. The callback may send.
  std::function<void(ByteView chunk)> on_data;
  // Under the lock, when a new client has been taken.
  std::function<void()> on_connect;
  // How many bytes the owner can take now; reading waits while it is 0. Empty: no limit.
  std::function<std::size_t()> room;
};

class SingleClientServer {
 public:
  // Null (logged) when the port cannot be opened or no thread is left.
  static std::unique_ptr<SingleClientServer> open(ServerConfig config);
  ~SingleClientServer();
  SingleClientServer(const SingleClientServer&) = delete;
  SingleClientServer& operator=(const SingleClientServer&) = delete;

  // 0 when one send took every byte, else -1. Thread-safe, also from the data callback.
  int send_data(ByteView bytes);

  // Drops the current client, if any.
  void stop();

 private:
  SingleClientServer(ServerConfig config, UniqueFd epoll);
  void accept_handler(UniqueFd socket);
  void recv_task(const std::stop_token& stop);
  // With the lock held; false when nothing more can be read now.
  bool drain();
  void stop_locked();

  const ServerConfig config_;
  const UniqueFd epoll_;
  std::recursive_mutex mutex_;
  UniqueFd client_;
  bool pending_ = false;  // unread bytes wait for room
  std::jthread receiver_;
  std::unique_ptr<TcpServer> listener_;  // last: it goes first
};

}  // namespace qz::ftest
