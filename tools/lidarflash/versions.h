#pragma once

// The target versions placed beside a firmware patch: a JSON object, searched as text.

#include <optional>
#include <string>
#include <string_view>

namespace qz::lidarflash {

inline constexpr const char* kLidarModel = "JT128";

struct TargetVersions {
  std::string model;  // empty when the file names none
  std::string sw;
  std::string ctrl_sw;
  std::string sensor_sw;
};

// The value of the key's first occurrence: "KEY" : "value", the value up to the first quote that
// no backslash precedes, trimmed. Nothing when it is missing or longer than `limit`.
std::optional<std::string> find_text_value(std::string_view text, std::string_view key,
                                           std::size_t limit);

// Nothing (printed) when a version is missing or the file names another model.
std::optional<TargetVersions> parse_target_versions(std::string_view text, const std::string& path);

// Reads and parses the file; nothing (printed) on any failure.
std::optional<TargetVersions> load_target_versions(const std::string& path);

}  // namespace qz::lidarflash
