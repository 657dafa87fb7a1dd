#include "libs/las/writer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "libs/las/layout.h"

namespace las {
namespace {

constexpr std::size_t kBufferedPoints = 8192;

std::optional<Steps> quantise(const Header& header, const Vector& position) {
  Steps steps;
  for (int i = 0; i < 3; ++i) {
    const double exact = (position[i] - header.offset[i]) / header.scale[i];
    if (!(std::abs(exact) < std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    steps[i] = static_cast<std::int32_t>(exact + std::copysign(0.5, exact));
  }
  return steps;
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
      buffer_(kBufferedPoints * record_size(header.format)) {
  file_.write(encode_header(header_));
}

void Writer::write(const Point& point) {
  const std::optional<Steps> steps = quantise(header_, point.position);
  if (!steps) return;
  if (header_.point_count++ == 0) min_steps_ = max_steps_ = *steps;
  for (int i = 0; i < 3; ++i) {
    min_steps_[i] = std::min(min_steps_[i], (*steps)[i]);
    max_steps_[i] = std::max(max_steps_[i], (*steps)[i]);
  }
  encode_point(header_.format, point, *steps, &buffer_[buffered_]);
  buffered_ += record_size(header_.format);
  if (buffered_ == buffer_.size()) flush();
}

void Writer::flush() {
  file_.write({buffer_.data(), buffered_});
  buffered_ = 0;
}

bool Writer::finish() {
  flush();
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
