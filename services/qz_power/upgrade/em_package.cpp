#include "services/qz_power/upgrade/em_package.h"

#include "framework/log/log.h"
#include "framework/util/checksum.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz {
namespace {

using Version = std::array<int, 3>;

constexpr Version kOldestVersion = {1, 0, 4};
constexpr std::size_t kMaxDescriptionBytes = 1024;
constexpr std::size_t kLongField = 31, kShortField = 15;

// The description is searched as text, so that a file that is not quite JSON still serves.
std::optional<std::string> find_string(std::string_view text, const std::string& key,
                                       std::size_t max_length) {
  const std::size_t at = text.find('"' + key + '"');
  if (at == text.npos) return std::nullopt;
  text.remove_prefix(at + key.size() + 2);
  for (const char expected : {':', '"'}) {
    text = trim(text);
    if (!text.starts_with(expected)) return std::nullopt;
    text.remove_prefix(1);
  }
  for (std::size_t end = 0; end < text.size() && end <= max_length; ++end) {
    if (text[end] == '"' && !text.substr(0, end).ends_with('\\')) {
      return std::string(trim(text.substr(0, end)));
    }
  }
  return std::nullopt;
}

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v') || text.starts_with('V')) text.remove_prefix(1);
  const auto fields = split(text, '.');
  Version version;
  if (fields.size() != version.size()) return std::nullopt;
  for (std::size_t i = 0; i < version.size(); ++i) {
    const auto number = parse_number<int>(fields[i]);
    if (!number || fields[i].starts_with('-')) return std::nullopt;
    version[i] = *number;
  }
  return version;
}

std::optional<std::uint32_t> parse_crc(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  std::uint32_t crc = 0;
  const char* end = text.data() + text.size();
  if (text.size() != 8 || std::from_chars(text.data(), end, crc, 16).ptr != end)
    return std::nullopt;
  return crc;
}

template <typename Parse>
auto required_field(std::string_view text, const char* key, std::size_t max_length,
                    const char* meaning, Parse parse) -> decltype(parse("")) {
  const auto field = find_string(text, key, max_length);
  if (!field) {
    QZ_LOG_ERROR("em upgrade: metadata missing %s field %s", key, kEmDescriptionPath);
    return std::nullopt;
  }
  const auto value = parse(*field);
  if (!value) QZ_LOG_ERROR("em upgrade: invalid %s %s", meaning, field->c_str());
  return value;
}

std::uint32_t build_date(std::string_view text) {
  const auto field = find_string(text, "BUILD-DATE", kShortField);
  if (!field) return 0;
  const auto date = parse_number<std::uint32_t>(*field);
  if (date && field->size() == 8) return *date;
  QZ_LOG_WARN("em upgrade: invalid BUILD-DATE %s", field->c_str());
  return 0;
}

std::optional<EmPackage> read_description() {
  const auto text = read_file(kEmDescriptionPath);
  if (!text || text->empty() || text->size() > kMaxDescriptionBytes) {
    QZ_LOG_ERROR("em upgrade: %s metadata failed %s", text ? "read" : "open", kEmDescriptionPath);
    return std::nullopt;
  }
  const auto version = required_field(*text, "SW", kLongField, "target version", parse_version);
  if (!version) return std::nullopt;
  if (*version < kOldestVersion) {
    QZ_LOG_ERROR("em upgrade: target version too low %s", version_text(*version).c_str());
    return std::nullopt;
  }
  const std::uint32_t date = build_date(*text);
  const auto size = required_field(*text, "SIZE", kLongField, "SIZE", parse_number<std::uint32_t>);
  if (!size) return std::nullopt;
  const auto crc = required_field(*text, "CRC32", kShortField, "CRC32", parse_crc);
  if (!crc) return std::nullopt;
  return EmPackage{*version, date, *size, *crc};
}

bool image_matches(const EmPackage& package) {
  std::error_code ignored;
  if (const auto size = std::filesystem::file_size(kEmImagePath, ignored); size != package.size) {
    QZ_LOG_ERROR("em upgrade: SIZE mismatch expected %u actual %ju", package.size, size);
    return false;
  }
  const auto image = read_file(kEmImagePath);
  if (!image) {
    QZ_LOG_ERROR("em upgrade: read package bin failed %s", kEmImagePath);
    return false;
  }
  const std::uint32_t crc = crc32_zip(bytes_of(*image));
  if (crc != package.crc32) {
    QZ_LOG_ERROR("em upgrade: CRC32 mismatch expected %08X actual %08X", package.crc32, crc);
  }
  return crc == package.crc32;
}

}  // namespace

std::optional<EmPackage> em_upgrade_package_refresh() {
  if (::access(kEmImagePath, F_OK) != 0) {
    QZ_LOG_WARN("em upgrade: package bin not found %s", kEmImagePath);
    return std::nullopt;
  }
  const auto package = read_description();
  if (!package || !image_matches(*package)) return std::nullopt;
  QZ_LOG_INFO("em upgrade: package ready %s target %s date %u size %u crc32 %08X", kEmImagePath,
              version_text(package->version).c_str(), package->date, package->size, package->crc32);
  return package;
}

std::string version_text(const Version& version) {
  return format("%d.%d.%d", version[0], version[1], version[2]);
}

}  // namespace qz
