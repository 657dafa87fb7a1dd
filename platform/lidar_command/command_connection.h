#pragma once

#include <optional>
#include <string>

#include "framework/util/unique_fd.h"
#include "platform/lidar_command/command_frame.h"

namespace qz::lidar {

// A connection to the lidar's command port. Belongs to one thread.
class CommandConnection {
 public:
  static std::optional<CommandConnection> open(const std::string& interface,
                                               const std::string& address,
                                               std::uint16_t port = kCommandPort);

  // For commands whose answer is of no interest.
  void send(Command command, ByteView payload = {});

  // Sends the command and returns the payload of its answer; nothing when no whole answer of at
  // most 8192 bytes and with status 0 arrives in time. Answers to earlier commands are dropped.
  std::optional<Bytes> query(Command command, ByteView payload = {});

  // Whether the lidar has closed the connection, as it does when it restarts.
  bool broken() const { return broken_; }

 private:
  explicit CommandConnection(UniqueFd socket) : socket_(std::move(socket)) {}

  void discard_input();
  std::optional<Bytes> receive(std::size_t count);

  UniqueFd socket_;
  bool broken_ = false;
};

}  // namespace qz::lidar
