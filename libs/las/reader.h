#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "libs/las/types.h"

namespace las {

// Reads a file point by point.
class Reader {
 public:
  // Nothing when the file is missing or is not uncompressed LAS of format 0 to 3.
  static std::optional<Reader> open(const std::filesystem::path& path);

  // The point count is cut to what the file's size can hold.
  const Header& header() const { return header_; }

  // Nothing after the last point.
  std::optional<Point> read();

 private:
  Reader() = default;

  std::ifstream file_;
  Header header_;
  std::uint32_t points_read_ = 0;
  std::vector<char> record_;
};

}  // namespace las
