#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/bus/message.h"

namespace qz {

// A received message that owns its payload.
struct Event {
  qz_platform_sal_message header;
  Bytes payload;

  // Valid as long as this event is.
  qz_platform_sal_message message() const {
    qz_platform_sal_message view = header;
    view.data = payload.data();
    return view;
  }
};

// The bounded inbox of one thread. While it exists it receives its events from this process, and
// from other services when it was made before the Router. When it is full, new events are dropped
// with a log line.
class EventQueue {
 public:
  explicit EventQueue(std::vector<std::int32_t> event_ids, std::size_t length = 250);
  ~EventQueue();

  // The oldest event; nothing when none comes in time.
  std::optional<Event> receive(std::chrono::milliseconds timeout);

  // Hands a message to every queue of this process that subscribed to it.
  static void deliver(const qz_platform_sal_message& header, ByteView payload);

  // What the queues of this process have subscribed to.
  static std::vector<std::int32_t> subscribed_events();

 private:
  void push(const qz_platform_sal_message& header, ByteView payload);

  const std::vector<std::int32_t> event_ids_;
  const std::size_t length_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Event> events_;
};

}  // namespace qz
