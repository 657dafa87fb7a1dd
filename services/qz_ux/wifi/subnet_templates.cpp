#include "services/qz_ux/wifi/subnet_templates.h"

#include "framework/hal/wifi/wifi.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz::ux {
namespace {

namespace fs = std::filesystem;

struct TemplatedFile {
  const char* active;
  const char* pattern;
  const char* saved;
  mode_t mode;
};

constexpr TemplatedFile kFiles[] = {
    {"/etc/init.d/S39wifi", "/data/sbin/S39wifi", "/userconfig/wifi/S39wifi", 0755},
    {kDhcpServerConfigPath, "/data/sbin/udhcpd_wlan0.conf", "/userconfig/wifi/udhcpd_wlan0.conf",
     0644},
};

// Where the third number of an address 192.168.x stands in a text.
struct Subnet {
  std::size_t offset, length;
  std::uint8_t number;
};

std::optional<Subnet> find_subnet(std::string_view text, std::size_t from) {
  constexpr std::string_view kPrefix = "192.168.";
  while ((from = text.find(kPrefix, from)) != std::string_view::npos) {
    from += kPrefix.size();
    const auto digits = text.substr(from, text.find_first_not_of("0123456789", from) - from);
    if (const auto number = parse_number<std::uint8_t>(digits)) {
      return Subnet{from, digits.size(), *number};
    }
  }
  return std::nullopt;
}

Result take_as_template(const TemplatedFile& file) {
  if (const auto pattern = read_file(file.pattern); pattern && pattern == read_file(file.saved)) {
    return kOk;
  }
  const auto active = read_file(file.active);
  if (!active) {
    QZ_LOG_ERROR("cfg file %s not found", file.active);
    return kErrFailed;
  }
  for (const fs::path copy : {file.pattern, file.saved}) {
    QZ_LOG_INFO("cmd: cp %s %s", file.active, copy.c_str());
    if (dir_create(copy.parent_path()) != kOk || !replace_file(copy, *active, file.mode)) {
      return kErrFailed;
    }
  }
  return kOk;
}

}  // namespace

std::optional<std::uint8_t> net_cfg_get_subnet(std::string_view text) {
  const auto subnet = find_subnet(text, 0);
  return subnet ? std::optional(subnet->number) : std::nullopt;
}

std::string net_cfg_replace_subnet(std::string_view text, std::uint8_t from, std::uint8_t to) {
  std::string result(text);
  for (std::size_t at = 0; const auto subnet = find_subnet(result, at);) {
    at = subnet->offset;
    if (subnet->number != from) continue;
    result.replace(subnet->offset, subnet->length, std::to_string(to));
    at = result.find('\n', at);
  }
  return result;
}

Result net_cfg_init() {
  for (const TemplatedFile& file : kFiles) {
    if (take_as_template(file) != kOk) return kErrFailed;
  }
  return kOk;
}

// Both files are worked out before either is replaced, so that they do not end up disagreeing.
Result net_cfg_update_subnet(std::uint8_t subnet, bool& changed) {
  changed = false;
  std::array<std::string, std::size(kFiles)> rewritten;
  for (std::size_t i = 0; i < rewritten.size(); ++i) {
    const std::string pattern = read_file(kFiles[i].pattern).value_or("");
    const auto old_subnet = net_cfg_get_subnet(pattern);
    if (!old_subnet) {
      QZ_LOG_ERROR("flie %s replace subnet error", kFiles[i].pattern);
      return kErrFailed;
    }
    QZ_LOG_INFO("cfg%zu tpl sub net:192.168.%u", i + 1, *old_subnet);
    rewritten[i] = net_cfg_replace_subnet(pattern, *old_subnet, subnet);
  }
  for (std::size_t i = 0; i < rewritten.size(); ++i) {
    if (read_file(kFiles[i].active) == rewritten[i]) continue;
    if (!replace_file(kFiles[i].active, rewritten[i], kFiles[i].mode)) return kErrFailed;
    changed = true;
  }
  return kOk;
}

Result check_and_add_exec_permission(const fs::path& path, bool& changed) {
  constexpr fs::perms kExecute =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  changed = false;
  std::error_code error;
  const fs::perms present = fs::status(path, error).permissions();
  if (error) {
    QZ_LOG_ERROR("unable to get file status");
    return kErrFailed;
  }
  if ((present & kExecute) == kExecute) {
    QZ_LOG_INFO("%s already has execute permission", path.c_str());
    return kOk;
  }
  QZ_LOG_INFO("%s does not have execute permission, adding execute permission...", path.c_str());
  fs::permissions(path, kExecute, fs::perm_options::add, error);
  if (error) {
    QZ_LOG_ERROR("%s failed to modify file permissions", path.c_str());
    return kErrFailed;
  }
  QZ_LOG_INFO("execute permission added");
  changed = true;
  return kOk;
}

}  // namespace qz::ux
