// Where the fields lie in a file. For the reader and the writer only.
#pragma once

#include <cstddef>
#include <optional>

#include "libs/las/types.h"

namespace las {

inline constexpr std::size_t kHeaderSize = 227;
using HeaderBytes = std::array<char, kHeaderSize>;

// A position in units of the header's scale.
using Steps = std::array<std::int32_t, 3>;

struct FileLayout {
  Header header;
  std::size_t points_offset = 0;
  std::size_t record_size = 0;  // other writers may add bytes to a format's own
};

std::size_t record_size(Format format);
Vector position_of(const Header& header, const Steps& steps);

HeaderBytes encode_header(const Header& header);
std::optional<FileLayout> decode_header(const HeaderBytes& bytes);

// The record must be zeroed.
void encode_point(Format format, const Point& point, const Steps& steps, char* record);
Point decode_point(const Header& header, const char* record);

}  // namespace las
