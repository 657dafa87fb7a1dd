/*
 * Converts between the header and points in memory and the bytes of a LAS file. encode_header and
 * decode_header mirror each other over the same offsets. decode_header also judges whether a file
 * can be read, and hands back where its points start and how long each record is. decode_point
 * relies on that verdict: it does not check the length of the record it is given.
 */
#include "libs/las/layout.h"

#include <string_view>

#include "libs/file_io/little_endian.h"

namespace las {
namespace {

using file_io::load;
using file_io::store;
using Rgb = decltype(Point::rgb);

constexpr std::string_view kSignature = "LASF";
constexpr std::uint8_t kTimeBit = 1;
// Added together the bits make the format number: 0 has neither field, 1 time, 2 colour, 3 both.
constexpr std::uint8_t kColorBit = 2;

// Offsets in the header. The bounds are maximum, then minimum, for each axis in turn.
constexpr std::size_t kVersionAt = 24;
constexpr std::size_t kHeaderSizeAt = 94;
constexpr std::size_t kPointsOffsetAt = 96;
constexpr std::size_t kFormatAt = 104;
constexpr std::size_t kRecordSizeAt = 105;
constexpr std::size_t kPointCountAt = 107;
constexpr std::size_t kScaleAt = 131;
constexpr std::size_t kOffsetAt = 155;
constexpr std::size_t kBoundsAt = 179;
using Bounds = std::array<std::array<double, 2>, 3>;
// Six doubles from 179 on end at 179 + 48 = 227, so the bounds close the header.
static_assert(kBoundsAt + sizeof(Bounds) == kHeaderSize);

}  // namespace

// With a scale of 0.001 and an offset of 15, the step -2654 gives 12.346.
Vector position_of(const Header& header, const Steps& steps) {
  Vector position;
  for (int i = 0; i < 3; ++i) position[i] = steps[i] * header.scale[i] + header.offset[i];
  return position;
}

HeaderBytes encode_header(const Header& header) {
  // Header fields that are not stored below go out as zeros.
  HeaderBytes bytes{};
  char* out = bytes.data();
  kSignature.copy(out, kSignature.size());
  store<std::array<std::uint8_t, 2>>(out, kVersionAt, {1, 2});
  store<std::uint16_t>(out, kHeaderSizeAt, kHeaderSize);
  store<std::uint32_t>(out, kPointsOffsetAt, kHeaderSize);
  store<std::uint8_t>(out, kFormatAt,
                      header.format.has_time * kTimeBit | header.format.has_color * kColorBit);
  store<std::uint16_t>(out, kRecordSizeAt, record_size(header.format));
  store<std::uint32_t>(out, kPointCountAt, header.point_count);
  store<Vector>(out, kScaleAt, header.scale);
  store<Vector>(out, kOffsetAt, header.offset);
  Bounds bounds;
  for (int i = 0; i < 3; ++i) bounds[i] = {header.max[i], header.min[i]};
  store<Bounds>(out, kBoundsAt, bounds);
  return bytes;
}

std::optional<FileLayout> decode_header(const HeaderBytes& bytes) {
  const char* in = bytes.data();
  const auto format = load<std::uint8_t>(in, kFormatAt);
  const auto bounds = load<Bounds>(in, kBoundsAt);
  const FileLayout layout{
      .header = {.format = {(format & kTimeBit) != 0, (format & kColorBit) != 0},
                 .point_count = load<std::uint32_t>(in, kPointCountAt),
                 .scale = load<Vector>(in, kScaleAt),
                 .offset = load<Vector>(in, kOffsetAt),
                 .min = {bounds[0][1], bounds[1][1], bounds[2][1]},
                 .max = {bounds[0][0], bounds[1][0], bounds[2][0]}},
      .points_offset = load<std::uint32_t>(in, kPointsOffsetAt),
      .record_size = load<std::uint16_t>(in, kRecordSizeAt)};
  // A record may be longer than its format needs, but not shorter, or decode_point would read past
  // its end. The shortest format takes 20 bytes, so an accepted record size is never 0 and the
  // reader can divide by it.
  if (std::string_view(in, kSignature.size()) != kSignature || format > (kTimeBit | kColorBit) ||
      layout.points_offset < kHeaderSize ||
      layout.record_size < record_size(layout.header.format)) {
    return std::nullopt;
  }
  return layout;
}

Point decode_point(const Header& header, const char* record) {
  const Format format = header.format;
  return {.position = position_of(header, load<Steps>(record, 0)),
          .time = format.has_time ? load<double>(record, kTimeAt) : 0,
          .intensity = load<std::uint16_t>(record, kIntensityAt),
          .source_id = load<std::uint16_t>(record, kSourceIdAt),
          .rgb = format.has_color ? load<Rgb>(record, color_at(format)) : Rgb{}};
}

}  // namespace las
