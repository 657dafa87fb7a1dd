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

constexpr const MavlinkMessageInfo* common_message(std::uint32_t id) {
  const auto* row = std::ranges::find(kMavlinkCommonSet, id, &MavlinkMessageInfo::id);
  return row == std::end(kMavlinkCommonSet) ? nullptr : row;
}

// A message of our own that the common set also has must be the published one.
constexpr bool agrees_with_common_set(const AppMessageSpec& own) {
  const MavlinkMessageInfo* row = common_message(own.id);
  return !row || (row->crc_extra == own.crc_extra && row->max_length == own.length);
}

static_assert(std::ranges::all_of(app_link_messages, agrees_with_common_set),
              "a message of the app link differs from the published one of that id");

inline constexpr std::size_t kOwnMessagesOnly = static_cast<std::size_t>(std::ranges::count_if(
    app_link_messages, [](const AppMessageSpec& own) { return !common_message(own.id); }));

}  // namespace detail

// Sorted by id, one row per id.
inline constexpr auto mavlink_message_crcs = [] {
  std::array<MavlinkMessageInfo, std::size(kMavlinkCommonSet) + detail::kOwnMessagesOnly> rows{};
  auto next = std::ranges::copy(kMavlinkCommonSet, rows.begin()).out;
  for (const AppMessageSpec& own : app_link_messages) {
    if (detail::common_message(own.id)) continue;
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
