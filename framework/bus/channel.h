#pragma once

// A channel is a local stream socket on which every request gets one reply.

#include <sys/un.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/unique_fd.h"

namespace qz {

inline constexpr std::size_t kMaxChannelMessageBytes = 1 << 20;

struct RequestPreamble {
  static constexpr std::uint32_t kSynchronous = 1;

  std::uint32_t kind = kSynchronous;
  std::uint32_t reserved = 0;
  std::uint64_t size = 0;
};

struct ReplyPreamble {
  std::uint64_t size = 0;
  std::uint32_t status = 0;
  std::uint32_t reserved = 0;
};
static_assert(sizeof(RequestPreamble) == 16 && sizeof(ReplyPreamble) == 16);

struct Reply {
  bool status = false;
  Bytes data;
};

sockaddr_un channel_address(const std::string& path);

// Appends what the socket holds now. False when the peer has gone.
bool receive_available(int socket, Bytes& inbox);

// The asking end. No call waits longer than its time-out, and a broken connection closes the
// channel. Belongs to one thread at a time.
class Channel {
 public:
  bool open(const std::string& path);
  void close();
  bool is_open() const { return static_cast<bool>(socket_); }

  // Sends the pieces as one request.
  [[nodiscard]] bool send(std::initializer_list<ByteView> pieces,
                          std::chrono::milliseconds timeout);

  // The next reply.
  std::optional<Reply> receive(std::chrono::milliseconds timeout);

  // Both. A missing reply closes the channel, so that it is not taken for that of a later request.
  std::optional<Reply> request(std::initializer_list<ByteView> pieces,
                               std::chrono::milliseconds timeout);

 private:
  bool wait_for(short events, std::chrono::steady_clock::time_point deadline) const;

  UniqueFd socket_;
  Bytes inbox_;
  Bytes outbox_;
};

}  // namespace qz
