#include "tools/lidarflash/versions.h"

#include <cctype>
#include <cerrno>

#include "framework/util/files.h"
#include "framework/util/text.h"
#include "tools/lidarflash/upload.h"

namespace qz::lidarflash {
namespace {

constexpr std::size_t kModelLimit = 31;
constexpr std::size_t kVersionLimit = 63;

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

}  // namespace

std::optional<std::string> find_text_value(std::string_view text, std::string_view key,
                                           std::size_t limit) {
  const std::string quoted = '"' + std::string(key) + '"';
  const std::size_t found = text.find(quoted);
  if (found == std::string_view::npos) return std::nullopt;
  std::size_t at = skip_blanks(text, found + quoted.size());
  if (at >= text.size() || text[at] != ':') return std::nullopt;
  at = skip_blanks(text, at + 1);
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  const std::size_t begin = ++at;
  while (at < text.size() && !(text[at] == '"' && text[at - 1] != '\\')) ++at;
  if (at >= text.size()) return std::nullopt;
  const std::string_view value = trim(text.substr(begin, at - begin));
  if (value.size() > limit) return std::nullopt;
  return std::string(value);
}

std::optional<TargetVersions> parse_target_versions(std::string_view text,
                                                    const std::string& path) {
  TargetVersions target;
  for (const auto& [key, field] :
       {std::pair{"SW", &TargetVersions::sw}, std::pair{"CTRL-SW", &TargetVersions::ctrl_sw},
        std::pair{"SENSOR-SW", &TargetVersions::sensor_sw}}) {
    auto value = find_text_value(text, key, kVersionLimit);
    if (!value) {
      report("metadata missing %s field, path = %s", key, path.c_str());
      return std::nullopt;
    }
    target.*field = std::move(*value);
  }
  target.model = find_text_value(text, "MODEL", kModelLimit).value_or("");
  if (!target.model.empty() && target.model != kLidarModel) {
    report("metadata model mismatch, expect = %s got = %s", kLidarModel, target.model.c_str());
    return std::nullopt;
  }
  report("target lidar model = %s, lidar sw = %s, controller sw = %s, sensor sw = %s",
         target.model.empty() ? kLidarModel : target.model.c_str(), target.sw.c_str(),
         target.ctrl_sw.c_str(), target.sensor_sw.c_str());
  return target;
}

std::optional<TargetVersions> load_target_versions(const std::string& path) {
  const auto text = read_file(path);
  if (!text) {
    report("open metadata failed, path = %s errno = %d", path.c_str(), errno);
    return std::nullopt;
  }
  return parse_target_versions(*text, path);
}

}  // namespace qz::lidarflash
