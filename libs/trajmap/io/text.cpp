/*
 * Splits text at a delimiter and parses numbers strictly, so "1.5x" gives nothing.
 */
#include "libs/trajmap/io/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace SLAM {

std::vector<std::string> split(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = std::min(text.find(delimiter, begin), text.size());
    if (end > begin) pieces.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return pieces;
}

std::optional<double> parseNumber(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Empty text needs its own test, because strtod then stops at the start, which is also the end.
  // Infinities and NaN parse but are refused.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace SLAM
