// For writing a message thread's handlers.
#pragma once

#include <optional>

#include "framework/app/app.h"
#include "framework/log/log.h"

namespace qz {

// A row of a handler table that notes each event in the debug log.
template <typename Handler>
event_handler logged(std::int32_t event_id, const char* name, Handler handler) {
  return {event_id, [name, handler](const qz_platform_sal_message& message) {
            QZ_LOG_DEBUG("[MSG]receive %s msg", name);
            handler(message);
          }};
}

// The message's record; nothing, with a warning, when the payload is too short for one.
template <typename Record>
std::optional<Record> payload_of(const qz_platform_sal_message& message) {
  const std::optional<Record> record = message.as<Record>();
  if (!record) {
    QZ_LOG_WARN("event %d is dropped: it has %zu bytes in place of %zu", message.event_id,
                message.payload().size(), sizeof(Record));
  }
  return record;
}

}  // namespace qz
