#pragma once

// For tests that link fw_bus.

#include <vector>

#include "framework/bus/event_queue.h"

namespace test {

// Hears one event of this process from its construction on.
template <typename Record = std::uint8_t>
class Heard {
 public:
  explicit Heard(std::int32_t event_id) : queue_({event_id}) {}

  // What has been published since the last call. An event without a payload gives an empty record.
  std::vector<Record> take() {
    std::vector<Record> records;
    while (const auto event = queue_.receive({})) {
      records.push_back(event->message().as<Record>().value_or(Record{}));
    }
    return records;
  }

 private:
  qz::EventQueue queue_;
};

}  // namespace test
