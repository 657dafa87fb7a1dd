// Turns the messages of the app link into MAVLink payloads and back, given only their description.
//
// A message is a struct with a `kSpec` and a QZ_WIRE_FIELDS list. On the wire its fields follow
// each other in the order of that list, little-endian and without padding.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#define QZ_WIRE_FIELDS(...)                                 \
  constexpr auto fields() { return std::tie(__VA_ARGS__); } \
  constexpr auto fields() const { return std::tie(__VA_ARGS__); }

namespace qz {

struct AppMessageSpec {
  std::uint32_t id;
  std::uint8_t length;  // of the payload, before trailing zeros are trimmed
  std::uint8_t crc_extra;
};

template <typename Message>
concept AppMessage = requires(Message message) {
  Message::kSpec.id;
  message.fields();
};

template <AppMessage Message>
using AppPayload = std::array<std::uint8_t, Message::kSpec.length>;

namespace detail {

// Calls visit(number) for every number of the message, those in arrays included, in wire order.
template <typename Message, typename Visit>
constexpr void for_each_number(Message& message, Visit visit) {
  const auto visit_field = [&](auto& field) {
    if constexpr (std::is_array_v<std::remove_reference_t<decltype(field)>>) {
      for (auto& element : field) visit(element);
    } else {
      visit(field);
    }
  };
  std::apply([&](auto&... field) { (visit_field(field), ...); }, message.fields());
}

template <typename Message>
constexpr std::size_t wire_length() {
  return []<typename... Field>(std::type_identity<std::tuple<Field&...>>) {
    return (sizeof(Field) + ...);
  }(std::type_identity<decltype(Message{}.fields())>{});
}

template <std::size_t N>
constexpr void to_or_from_little_endian(std::array<std::uint8_t, N>& bytes) {
  if constexpr (std::endian::native == std::endian::big) std::ranges::reverse(bytes);
}

}  // namespace detail

template <AppMessage Message>
AppPayload<Message> pack_payload(const Message& message) {
  AppPayload<Message> payload{};
  auto next = payload.begin();
  detail::for_each_number(message, [&](auto number) {
    auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof number>>(number);
    detail::to_or_from_little_endian(bytes);
    next = std::ranges::copy(bytes, next).out;
  });
  return payload;
}

// Cannot fail: bytes that were trimmed read as zero, and extra bytes are ignored.
template <AppMessage Message>
Message decode_payload(std::span<const std::uint8_t> received) {
  AppPayload<Message> payload{};
  std::copy_n(received.begin(), std::min(received.size(), payload.size()), payload.begin());
  Message message;
  auto next = payload.begin();
  detail::for_each_number(message, [&]<typename Number>(Number& number) {
    std::array<std::uint8_t, sizeof number> bytes;
    next = std::ranges::copy_n(next, bytes.size(), bytes.begin()).in;
    detail::to_or_from_little_endian(bytes);
    number = std::bit_cast<Number>(bytes);
  });
  return message;
}

// The table that a MAVLink parser needs for these messages.
template <AppMessage... Message>
constexpr auto app_message_specs() {
  static_assert(((detail::wire_length<Message>() == Message::kSpec.length) && ...),
                "a message's fields do not add up to its length");
  return std::array{Message::kSpec...};
}

}  // namespace qz
