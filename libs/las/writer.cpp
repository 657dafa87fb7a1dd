/*
 * Rounds positions to whole steps, encodes the points into a buffer and writes it out whenever it
 * is full. The header is written twice: at construction to hold the place, and in finish once
 * count and bounds are known. finish must therefore be the last call, and it is also where failed
 * writes come to light.
 */
#include "libs/las/writer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "libs/las/layout.h"

namespace las {
namespace {

constexpr std::size_t kBufferedPoints = 8192;

// False when the position is out of reach or not a number.
bool quantise(const Header& header, const Vector& position, Steps& steps) {
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const double exact = (position[i] - header.offset[i]) / header.scale[i];
    // Negated so that a NaN, for which the comparison is false, is refused too.
    if (!(std::abs(exact) < std::numeric_limits<std::int32_t>::max())) return false;
    // The cast cuts towards zero, so a half is added away from zero first: -2654.4 becomes
    // -2654.9, then -2654.
    steps[i] = static_cast<std::int32_t>(exact + std::copysign(0.5, exact));
  }
  return true;
}

}  // namespace

std::optional<Writer> Writer::create(const std::filesystem::path& path, Format format,
                                     const Vector& offset) {
  Writer writer(path, {.format = format, .offset = offset});
  if (!writer.file_.is_open()) return std::nullopt;
  return writer;
}

Writer::Writer(const std::filesystem::path& path, const Header& header)
    : path_(path),
      file_(path),
      header_(header),
      record_size_(record_size(header.format)),
      buffer_(kBufferedPoints * record_size_) {
  file_.write(encode_header(header_));
}

// Called for every point of a map: the bounds are kept in locals, which the record's bytes cannot
// alias.
void Writer::write(const Point& point) {
  Steps steps;
  if (!quantise(header_, point.position, steps)) return;
  Steps low = min_steps_, high = max_steps_;
  // The first point sets both bounds; otherwise the initial zeros would count as a position.
  if (header_.point_count++ == 0) low = high = steps;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    low[i] = std::min(low[i], steps[i]);
    high[i] = std::max(high[i], steps[i]);
  }
  min_steps_ = low;
  max_steps_ = high;
  char* const record = buffer_.data() + buffered_;
  encode_point(header_.format, point, steps, record);
  buffered_ += record_size_;
  // The buffer holds a whole number of records, so the fill level meets its size exactly.
  if (buffered_ == buffer_.size()) flush();
}

void Writer::flush() {
  file_.write({buffer_.data(), buffered_});
  // The bytes are not cleared. Later records fall on the same places and fill the same fields, so
  // what encode_point skips is still zero from construction.
  buffered_ = 0;
}

bool Writer::finish() {
  flush();
  // Without points the steps are still 0, and both bounds equal the offset.
  header_.min = position_of(header_, min_steps_);
  header_.max = position_of(header_, max_steps_);
  file_.rewind();
  file_.write(encode_header(header_));
  if (file_.close()) return true;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  return false;
}

}  // namespace las
