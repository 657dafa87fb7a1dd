#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qz {

// Assembles NMEA 0183 sentences from a byte stream.
struct nmea_frame {
  std::array<char, 127> buffer{};
  std::size_t length = 0;
  bool collecting = false;

  // From "$" to the line feed, and terminated. Valid from the byte that completed the sentence
  // until the next "$".
  std::string_view sentence() const { return {buffer.data(), length}; }
};

inline void nmea_frame_init(nmea_frame& frame) { frame = {}; }

// True when the byte completes a sentence of 25 to 126 characters whose checksum is right.
bool nmea_recv_frame(nmea_frame& frame, char byte);

// The exclusive or of the characters, which are those between "$" and "*".
std::uint8_t nmea_checksum(std::string_view body);

// Whether the address field contains the tag: "RMC" matches "$GNRMC,…".
bool nmea_tag_match(std::string_view sentence, std::string_view tag);

// Field 0 follows the address. Nothing for an empty field, for one of `limit` characters or more,
// and for the last one, which ends at the checksum.
std::optional<std::string_view> nmea_get_field_with_index(std::string_view sentence,
                                                          std::size_t index,
                                                          std::size_t limit = SIZE_MAX);

// The Unix time of an RMC sentence, in whole seconds. Unless `real_time` is set, its status must
// be "A".
std::optional<std::int64_t> nmea_rmc_get_time(std::string_view sentence, bool real_time);

}  // namespace qz
