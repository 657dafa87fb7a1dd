#pragma once

// Publishing events. docs/architecture.md describes the bus.

#include <concepts>

#include "framework/bus/message.h"
#include "framework/util/result.h"

namespace qz {

// Copies the payload to every queue that subscribed to the event, in this process and in the other
// services, and returns once they all have it. A service that is dead is passed over; one that does
// not answer delays one call by a fraction of a second, and later calls not at all. Such losses are
// logged and not returned. An id outside 1 to 9999 is fatal. Thread-safe.
Result qz_platform_sal_publish(std::int32_t event_id, ByteView payload = {});

// Publishes a record of messages/, or a single number.
template <typename Record>
requires(!std::convertible_to<Record, ByteView> &&
         !std::convertible_to<Record, std::string_view>) Result
    qz_platform_sal_publish(std::int32_t event_id, const Record& record) {
  return qz_platform_sal_publish(event_id, record_bytes(record));
}

// Lets the publications of this process reach other services. The router calls it.
bool connect_publisher(AppId self);

// Names the calling thread in the headers of what it publishes.
void set_sender_thread(std::uint16_t thread_id);

}  // namespace qz
