#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "libs/file_io/output_file.h"
#include "libs/las/types.h"

namespace las {

// Writes a file point by point, to the millimetre.
class Writer {
 public:
  // Positions are stored relative to `offset`, and reach about 2,000 km from it.
  static std::optional<Writer> create(const std::filesystem::path& path, Format format,
                                      const Vector& offset);

  // A point out of reach, or one that is not a number, is left out.
  void write(const Point& point);
  // The points written so far, without those left out.
  std::uint32_t point_count() const { return header_.point_count; }

  // Puts count and bounds into the header and forces the file to the disk. If anything has failed
  // since `create`, the file is removed.
  [[nodiscard]] bool finish();

 private:
  Writer(const std::filesystem::path& path, const Header& header);
  void flush();

  std::filesystem::path path_;
  file_io::OutputFile file_;
  Header header_;
  std::size_t record_size_;
  std::array<std::int32_t, 3> min_steps_{};
  std::array<std::int32_t, 3> max_steps_{};
  std::vector<char> buffer_;
  std::size_t buffered_ = 0;
};

}  // namespace las
