/*
 * Takes the layout from the header, then decodes one record for each read, through a buffer that
 * is reused.
 */
#include "libs/las/reader.h"

#include <algorithm>

#include "libs/las/layout.h"

namespace las {

std::optional<Reader> Reader::open(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  Reader reader;
  reader.file_.open(path, std::ios::binary);
  HeaderBytes bytes;
  if (error || !reader.file_.read(bytes.data(), bytes.size())) return std::nullopt;
  const std::optional<FileLayout> layout = decode_header(bytes);
  // Keeps the unsigned subtraction below from wrapping round.
  if (!layout || layout->points_offset > size) return std::nullopt;

  reader.header_ = layout->header;
  // A file of 329 bytes with records of 34 holds (329 - 227) / 34 = 3 points, whatever larger
  // count its header claims. A record cut short at the end is not counted.
  reader.header_.point_count = std::min<std::uintmax_t>(
      layout->header.point_count, (size - layout->points_offset) / layout->record_size);
  reader.record_.resize(layout->record_size);
  reader.file_.seekg(layout->points_offset);
  return reader;
}

std::optional<Point> Reader::read() {
  if (points_read_ == header_.point_count || !file_.read(record_.data(), record_.size())) {
    return std::nullopt;
  }
  ++points_read_;
  return decode_point(header_, record_.data());
}

}  // namespace las
