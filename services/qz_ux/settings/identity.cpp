#include "services/qz_ux/settings/identity.h"

#include <algorithm>

#include "framework/config/part_info.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz::ux {
namespace {

constexpr std::size_t kMaxSerialLength = 19;
constexpr std::size_t kMaxProductNumberLength = 39;
constexpr std::uint16_t kAllSatelliteSystems = 31;
constexpr std::uint32_t kSlipRingLifeSeconds = 200 * 3600;
constexpr std::uint32_t kLongSlipRingLifeSeconds = 600 * 3600;

std::uint8_t ux_dev_type_enum_get(std::uint8_t configured, const std::string& product_number,
                                  const ProductData& product) {
  if (configured != 0) return configured;
  const auto& known = product.product_numbers;
  const auto match = std::ranges::find(known, product_number);
  if (match != known.end()) return static_cast<std::uint8_t>(match - known.begin() + 1);
  QZ_LOG_ERROR("devTypeEnum unknown");
  return 0;
}

std::uint8_t ux_fw_type_enum_get(std::uint8_t configured_dev_type) {
  if (configured_dev_type == 3 || configured_dev_type == 4) return 128;
  return configured_dev_type == 5 || configured_dev_type == 7 ? 1 : 0;
}

bool whitelist_sn_slipring_line14_match(const std::string& serial, const ProductData& product) {
  const auto& serials = product.long_life_slip_ring_serials;
  QZ_LOG_INFO("g_whitelistLine14Sn size:%zu", serials.size());
  const auto match = std::ranges::find(serials, serial);
  if (match != serials.end()) QZ_LOG_INFO("sn match, index:%td", match - serials.begin());
  return match != serials.end();
}

std::uint32_t default_slip_ring_life(const std::string& serial, const ProductData& product) {
  return whitelist_sn_slipring_line14_match(serial, product) ? kLongSlipRingLifeSeconds
                                                             : kSlipRingLifeSeconds;
}

}  // namespace

std::string FirmwareVersion::text() const {
  const std::string release = format("%d.%d.%d", number[0], number[1], number[2]);
  return number[3] == 0 ? release : release + format(".%d", number[3]);
}

FirmwareVersion ux_mpu_fw_version_get() {
  constexpr std::size_t kMaxDateLength = 38;
  const auto file = read_file("/sw/version.txt");
  if (!file) {
    QZ_LOG_ERROR("/sw/version.txt open failed!");
    return {};
  }
  FirmwareVersion version;
  auto& number = version.number;
  const auto lines = split(*file, '\n');
  std::sscanf(std::string(lines[0]).c_str(), "%hhu.%hhu.%hhu.%hhu", &number[0], &number[1],
              &number[2], &number[3]);
  // The date keeps its line end, which clients of the receiver protocol see.
  if (lines.size() > 1) {
    version.date = file->substr(lines[0].size() + 1, std::min(lines[1].size() + 1, kMaxDateLength));
  }
  QZ_LOG_INFO("mpu fw version: %s, mpu fw date: %s", version.text().c_str(), version.date.c_str());
  QZ_LOG_INFO("mfg version:%s", ux_read_mfg_version().value_or("").c_str());
  return version;
}

std::optional<std::string> ux_read_mfg_version() {
  constexpr std::string_view kLabel = "mfg_version:";
  constexpr std::size_t kMaxLength = 64;
  const auto file = read_file("/sw/mfg_version");
  if (!file) QZ_LOG_ERROR("/sw/mfg_version open error!");
  const std::size_t label = file ? file->rfind(kLabel) : std::string::npos;
  if (label == std::string::npos) return std::nullopt;
  const std::string rest = file->substr(label + kLabel.size(), kMaxLength);
  return rest.substr(0, rest.find_first_of("\r\n"));
}

std::optional<std::string> ux_get_cpuid() {
  constexpr std::size_t kMaxLength = 20;
  const std::string cpuinfo = read_file("/proc/cpuinfo").value_or("");
  for (const std::string_view line : split(cpuinfo, '\n')) {
    if (!line.starts_with("Serial")) continue;
    const std::string id(trim(split(line, ':').back()).substr(0, kMaxLength));
    QZ_LOG_INFO("cpuid:%s", id.c_str());
    if (!id.empty()) return id;
  }
  return std::nullopt;
}

bool ux_gnss_board_required() { return qz_sys_config_get_device_gnss_mode() == 0; }

Identity make_identity(const DeviceInfo& info, const ProductData& product, std::string cpu_id,
                       FirmwareVersion firmware) {
  const std::string sn = qz_sys_config_get_serial_number().substr(0, kMaxSerialLength);
  const std::string pn = qz_sys_config_get_product_number().substr(0, kMaxProductNumberLength);
  return {.sn = sn,
          .pn = pn,
          .name = info.type,
          .cpu_id = std::move(cpu_id),
          .firmware = std::move(firmware),
          .configured_dev_type = info.type_enum,
          .dev_type = ux_dev_type_enum_get(info.type_enum, pn, product),
          .fw_type = ux_fw_type_enum_get(info.type_enum),
          .nav_sys_model = info.nav_sys_model != 0 ? info.nav_sys_model : kAllSatelliteSystems,
          .slip_ring_life_s = info.slip_ring_life_s != 0 ? info.slip_ring_life_s
                                                         : default_slip_ring_life(sn, product)};
}

}  // namespace qz::ux
