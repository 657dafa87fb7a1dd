#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SLAM {

// The pieces that are not empty, so a run of delimiters counts as one.
std::vector<std::string> split(std::string_view text, char delimiter);

// Nothing unless the text is one finite number.
std::optional<double> parseNumber(const std::string& text);

}  // namespace SLAM
