// Where the fields lie in a file. For the reader and the writer only.
#pragma once

#include <cstddef>
#include <optional>

#include "libs/file_io/little_endian.h"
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

// Offsets in a point record.
inline constexpr std::size_t kIntensityAt = 12;
inline constexpr std::size_t kSourceIdAt = 18;
inline constexpr std::size_t kTimeAt = 20;

inline std::size_t color_at(Format format) {
  return kTimeAt + (format.has_time ? sizeof(double) : 0);
}
inline std::size_t record_size(Format format) {
  return color_at(format) + (format.has_color ? sizeof(Point::rgb) : 0);
}
Vector position_of(const Header& header, const Steps& steps);

HeaderBytes encode_header(const Header& header);
std::optional<FileLayout> decode_header(const HeaderBytes& bytes);

// The record must be zeroed. Inline, because the writer calls it for every point.
inline void encode_point(Format format, const Point& point, const Steps& steps, char* record) {
  file_io::store<Steps>(record, 0, steps);
  file_io::store<std::uint16_t>(record, kIntensityAt, point.intensity);
  file_io::store<std::uint16_t>(record, kSourceIdAt, point.source_id);
  if (format.has_time) file_io::store<double>(record, kTimeAt, point.time);
  if (format.has_color) file_io::store<decltype(Point::rgb)>(record, color_at(format), point.rgb);
}
Point decode_point(const Header& header, const char* record);

}  // namespace las
