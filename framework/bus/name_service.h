#pragma once

// What the name server and its clients agree on.

#include <atomic>
#include <bitset>
#include <memory>
#include <optional>
#include <string>

#include "framework/bus/message.h"

namespace qz {

inline constexpr int kMaxApps = 16;

// "/tmp/sal_<instance>_<application>_<port>". The instance number is the CRC-16 of the environment
// variable QZ_SAL_INSTANCE_NAME. Services have only port 0.
std::string channel_path(int app_id, int port = 0);

// A request is two 32-bit numbers, the kind and an application id, and then what the kind needs.
enum class NameRequest : std::uint32_t {
  kBind = 1,       // the event ids, 32 bits each. Lasts until the connection closes
  kResolve = 2,    // the port, 32 bits. Replies with the channel's path
  kLastAppId = 8,  // replies with 32 bits
  kAppData = 9,    // replies with an AppData
};

struct AppData {
  std::uint16_t app_id = 0;
  std::uint8_t running = 0;
  char name[65] = {};
};
static_assert(sizeof(AppData) == 68 && offsetof(AppData, running) == 2 &&
              offsetof(AppData, name) == 3);

// Who subscribed to what, in the shared memory "/QZ_SAL_Shm_<instance name>". Only the name server
// writes it. It outlives the name server, so events keep flowing while that is away.
class SubscriptionTable {
 public:
  static std::optional<SubscriptionTable> open_for_reading();
  static std::optional<SubscriptionTable> open_for_writing();

  std::bitset<kMaxApps> subscribers(std::int32_t event_id) const {
    return (*masks_)[event_id].load();
  }

  // Replaces the application's subscriptions; those that it keeps are never interrupted.
  void assign(int app_id, const std::bitset<kMaxEventId + 1>& events);

 private:
  using Masks = std::array<std::atomic<std::uint16_t>, kMaxEventId + 1>;
  struct Unmap {
    void operator()(Masks* masks) const;
  };

  static std::optional<SubscriptionTable> open(bool writable);
  explicit SubscriptionTable(Masks* masks) : masks_(masks) {}

  std::unique_ptr<Masks, Unmap> masks_;
};

}  // namespace qz
