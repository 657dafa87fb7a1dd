#pragma once

#include <netinet/in.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "framework/util/bytes.h"
#include "framework/util/unique_fd.h"

namespace qz {

// A UDP port that streams to one client: the first to send a request, for as long as it repeats
// the request within 25 s. Thread-safe.
class SingleClientUdp {
 public:
  struct Options {
    std::string name;  // begins the log lines
    std::uint16_t port = 0;
    int send_buffer_bytes = 0;  // 0 leaves the system's default
    std::function<bool(ByteView)> is_request = [](ByteView) { return true; };
    Bytes busy_answer;  // for requests of others; none when empty
  };

  // A port that cannot be opened is logged, and then never has a client.
  explicit SingleClientUdp(Options options);

  // Every 100 ms: drops a client that has fallen silent.
  void step_timeout();

  bool has_client() const;

  // False when there is no client. Delivery is not checked.
  bool send(ByteView datagram);

 private:
  bool open_socket();
  void listen(const std::stop_token& stop);
  void admit(const sockaddr_in& sender);
  void send_to(const sockaddr_in& receiver, ByteView datagram) const;

  const Options options_;
  UniqueFd socket_;
  mutable std::mutex mutex_;
  std::optional<sockaddr_in> client_;
  int silent_steps_ = 0;
  std::jthread listener_;
};

}  // namespace qz
