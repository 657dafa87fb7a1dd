// The dialect of the app link: the system's own messages and the published common set, so that
// every standard frame on the link is checked rather than taken for noise.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "framework/protocol/mavlink.h"
#include "framework/protocol/mavlink_common_set.h"
#include "messages/app_link.h"

namespace qz {
namespace detail {

// The index of the id's row in the common set, or none. An index rather than a pointer: the
// sanitizers' builds cannot compare pointers at compile time.
inline constexpr std::size_t kNotCommon = std::size(kMavlinkCommonSet);

constexpr std::size_t common_message(std::uint32_t id) {
  std::size_t index = 0;
  while (index < kNotCommon && kMavlinkCommonSet[index].id != id) ++index;
  return index;
}

// A message of our own that the common set also has must be the published one.
constexpr bool agrees_with_common_set(const AppMessageSpec& own) {
  const std::size_t index = common_message(own.id);
  return index == kNotCommon || (kMavlinkCommonSet[index].crc_extra == own.crc_extra &&
                                 kMavlinkCommonSet[index].max_length == own.length);
}

static_assert(std::ranges::all_of(app_link_messages, agrees_with_common_set),
              "a message of the app link differs from the published one of that id");

inline constexpr std::size_t kOwnMessagesOnly = static_cast<std::size_t>(std::ranges::count_if(
    app_link_messages,
    [](const AppMessageSpec& own) { return common_message(own.id) == kNotCommon; }));

}  // namespace detail

// Sorted by id, one row per id.
inline constexpr auto mavlink_message_crcs = [] {
  std::array<MavlinkMessageInfo, std::size(kMavlinkCommonSet) + detail::kOwnMessagesOnly> rows{};
  auto next = std::ranges::copy(kMavlinkCommonSet, rows.begin()).out;
  for (const AppMessageSpec& own : app_link_messages) {
    if (detail::common_message(own.id) != detail::kNotCommon) continue;
    *next++ = {.id = own.id,
               .crc_extra = own.crc_extra,
               .min_length = own.length,
               .max_length = own.length};
  }
  std::ranges::sort(rows, {}, &MavlinkMessageInfo::id);
  return rows;
}();

static_assert(std::ranges::adjacent_find(mavlink_message_crcs, std::ranges::greater_equal{},
                                         &MavlinkMessageInfo::id) == mavlink_message_crcs.end(),
              "the dialect must hold each id once, in order");

}  // namespace qz
