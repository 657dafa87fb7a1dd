#pragma once

// Answers and pushes to the clients, and how they become transfer frames.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "framework/util/bytes.h"

namespace qz::ux::qzp {

// Where a message came from and where its answers go.
inline constexpr int kIoWifi = 17;   // every client of the data port
inline constexpr int kIoCloud = 18;  // a link that this device does not have

// The room of the output buffer of a command answer, and of a data push.
inline constexpr std::size_t kAnswerRoom = 1024;
inline constexpr std::size_t kPushRoom = 6144;

// The set groups answer every command they carry out with this result code.
inline constexpr std::uint16_t kResultDone = 1;
inline constexpr std::uint16_t kResultItem = 2;

struct Item {
  std::uint16_t id = 0;
  Bytes data;
};

// One answer: a business packet whose payload is the group's header block and the items.
struct qz_cmd_one {
  std::uint8_t type = 1;
  std::uint32_t serial = 0;  // that of the request, a block id, or 0 for a push
  std::uint16_t group = 0;
  std::vector<Item> items;

  qz_cmd_one& add(std::uint16_t id, Bytes data) {
    items.push_back({id, std::move(data)});
    return *this;
  }
};

// The answer of a set command: item 2 with the result code.
qz_cmd_one result_answer(std::uint16_t group, std::uint32_t serial,
                         std::uint16_t result = kResultDone);

// The header block and the items.
Bytes packet_body(const qz_cmd_one& answer);

// The answers as one stream of transfer frames on the channel, numbered from 0. Nothing, logged,
// when an answer is empty or the frames would take more than `room` bytes.
std::optional<Bytes> qz_cmd_packet_by_transfer(std::span<const qz_cmd_one> answers,
                                               std::uint8_t channel, std::size_t room);

}  // namespace qz::ux::qzp
