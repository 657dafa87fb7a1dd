#pragma once

// TCP server slots of the receiver-protocol server: each listens on one port, takes up to ten
// clients, hands every chunk they send to its consumer and broadcasts to all of them. One event
// thread waits on epoll for every slot; any thread may broadcast.

#include <sys/epoll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "framework/util/bytes.h"
#include "framework/util/unique_fd.h"

namespace qz::ux {

inline constexpr int kNetSlots = 6;
inline constexpr int kClientPlaces = 10;
inline constexpr std::size_t kReadChunkBytes = 256;
inline constexpr std::size_t kMaxBroadcastBytes = 30720;

enum class SlotState : std::int32_t {
  kClosed = 0,
  kListening = 1,  // no client
  kConnected = 2,
  kRefused = 3,  // an eleventh client was turned away; until the next accept or the last close
};

// One connection of a client place. The number grows with every accept, so a consumer knows when
// the place holds a new client.
struct ClientId {
  int place = 0;
  std::uint64_t connection = 0;
};

// How the event thread takes a failed epoll wait. It never gives up, or both ports would serve
// nobody until a restart: after a failure other than an interruption it pauses and waits again.
// Only the first failure of a run is logged, so a lasting one does not fill the log.
class WaitFailures {
 public:
  static constexpr auto kPause = std::chrono::milliseconds(100);

  struct Step {
    bool log = false;
    bool pause = false;
  };

  Step failed(int error);
  void succeeded() { failing_ = false; }

 private:
  bool failing_ = false;
};

// Runs on the event thread for every chunk read.
using Consumer = std::function<void(ClientId client, ByteView chunk)>;

class NetServer {
 public:
  NetServer();
  ~NetServer();
  NetServer(const NetServer&) = delete;
  NetServer& operator=(const NetServer&) = delete;

  // Whether the epoll set exists; without it nothing can be served.
  bool ready() const { return static_cast<bool>(epoll_); }

  // Opens the slot on the port of every interface, closing what it held. False, logged, when the
  // port cannot be had; the slot then stays closed.
  bool dsm_net_server_init(int slot, std::uint16_t port, int server_type, Consumer consumer);

  // Closes the listening socket and every client of the slot.
  void dsm_net_server_close(int slot);

  // Sends the whole buffer to every client of the slot without waiting. A client that cannot take
  // it now loses it; one whose connection has failed is closed. False when no client got it all.
  bool dsm_base_data_writeto_server(ByteView data, int slot);

  // The event thread: serves until stop().
  void run();
  void stop();

  SlotState state(int slot) const;
  int client_count(int slot) const;

 private:
  struct Slot {
    SlotState state = SlotState::kClosed;
    int server_type = 0;
    UniqueFd listener;
    std::array<UniqueFd, kClientPlaces> clients;
    int count = 0;
    std::array<std::uint64_t, kClientPlaces> connection{};
    Consumer consumer;
  };

  void dsm_net_server_accept(int slot);
  void dsm_net_server_readfromserver_norm(int slot, int place);
  void close_client(Slot& slot, int slot_index, int place);
  void close_slot(Slot& slot, int slot_index);

  UniqueFd epoll_;
  UniqueFd wake_;
  WaitFailures wait_failures_;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::array<Slot, kNetSlots> slots_;
  std::uint64_t connections_ = 0;
};

}  // namespace qz::ux
