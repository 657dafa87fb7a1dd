#include "services/qz_ux/settings/settings.h"

#include <sys/stat.h>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/md5.h"
#include "framework/util/text.h"

namespace qz::ux {
namespace {

constexpr const char* kWorkInfoBackupPath = "/userconfig/work_info_bakup.json";
constexpr const char* kTotalWorkTime = "totalWorkTime";
constexpr const char* kTotalWorkMil = "totalWorkMil";
constexpr const char* kSlipRingInitFlag = "slipRingInitFlag";
constexpr const char* kSlipRingWorkTime = "slipRingWorkTime";

const char* key_of(GnssSetting setting) {
  constexpr const char* kKeys[] = {"angleMask", "rtkTimeout", "posDiv", "ggaDiv", "rmcDiv",
                                   "gllDiv",    "gstDiv",     "vtgDiv", "zdaDiv", "gbsDiv",
                                   "grsDiv",    "gsvDiv",     "gsaDiv"};
  return kKeys[static_cast<std::size_t>(setting)];
}

// Failures are logged and cost nothing else: nobody reads these but a technician.
void write_digest_and_backup() {
  constexpr mode_t kAnybody = 0666;
  const auto content = read_file(kWorkInfoPath);
  if (!content) return;
  (void)replace_file(kWorkInfoBackupPath, *content);
  const std::string digest = to_hex(md5(bytes_of(*content))) + '\n';
  for (const std::string file : {kWorkInfoPath, kWorkInfoBackupPath}) {
    if (replace_file(file + ".cs", digest)) ::chmod((file + ".cs").c_str(), kAnybody);
  }
}

}  // namespace

Result Settings::ux_cfg_init() {
  const std::lock_guard lock(mutex_);
  if (const Result result = cfg_json_init(ux_, kCurrentConfigPath, "ux"); result != kOk) {
    return result;
  }
  if (const Result result = cfg_json_init(work_, kWorkInfoPath, "workInfo"); result != kOk) {
    cfg_json_deinit(ux_);
    return result;
  }
  const Result result = cfg_json_init(device_, kDeviceInfoPath, "deviceInfo");
  if (result != kOk) {
    cfg_json_deinit(ux_);
    cfg_json_deinit(work_);
  }
  open_gnss_settings();
  return result;
}

void Settings::open_gnss_settings() {
  if (::access(kGnssConfigPath, F_OK) == 0) {
    gnss_ready_ = cfg_json_init(gnss_, kGnssConfigPath, "userCfg") == kOk;
    if (gnss_ready_) return;
    QZ_LOG_ERROR("gnss user config file init failed!");
    QZ_LOG_INFO("create new gnss user config file");
  }
  gnss_ready_ = create_gnss_settings();
}

bool Settings::create_gnss_settings() {
  if (!replace_file(kGnssConfigPath, "{\r\n  \"userCfg\":\r\n  {\r\n  }\r\n}") ||
      cfg_json_init(gnss_, kGnssConfigPath, "userCfg") != kOk) {
    QZ_LOG_ERROR("gnss user config file init failed!");
    return false;
  }
  cfg_json_set_number(gnss_, key_of(GnssSetting::kAngleMask), 10);
  cfg_json_set_number(gnss_, key_of(GnssSetting::kRtkTimeout), 20);
  cfg_json_set_number(gnss_, key_of(GnssSetting::kPosDiv), 100);
  if (cfg_json_sync(gnss_) == kOk) QZ_LOG_INFO("gnss user config file default init ok");
  return true;
}

DeviceInfo Settings::device_info() const {
  constexpr std::size_t kMaxTypeLength = 19, kMaxAlgorithmLength = 3;
  const std::lock_guard lock(mutex_);
  const auto text = [&](const char* key) { return cfg_json_get_string(device_, key).value_or(""); };
  return {.type = text("devType").substr(0, kMaxTypeLength),
          .type_enum = cfg_json_get_integer<std::uint8_t>(device_, "devTypeEnum"),
          .nav_sys_model = cfg_json_get_integer<std::uint8_t>(device_, "navSysModel"),
          .slip_ring_life_s = cfg_json_get_integer<std::uint32_t>(device_, "slipRingLife"),
          .algorithm = text("algorithm").substr(0, kMaxAlgorithmLength)};
}

std::uint32_t Settings::ux_cfg_get_key_num() const {
  const std::lock_guard lock(mutex_);
  return cfg_json_get_integer<std::uint32_t>(ux_, "key.num");
}

std::int32_t Settings::ux_cfg_get_key_long_press_time(std::size_t key) const {
  const std::lock_guard lock(mutex_);
  const double time = cfg_json_array_get_number(ux_, "key.longPressTime", key);
  return static_cast<std::int32_t>(std::clamp<double>(time, INT32_MIN, INT32_MAX));
}

WorkInfo Settings::work_info() const {
  const std::lock_guard lock(mutex_);
  return {cfg_json_get_number(work_, kTotalWorkTime), cfg_json_get_number(work_, kTotalWorkMil),
          cfg_json_get_number(work_, kSlipRingWorkTime)};
}

Result Settings::add_project(double seconds, double mileage) {
  const std::lock_guard lock(mutex_);
  const double slip_ring_time = cfg_json_get_number(work_, kSlipRingWorkTime) + seconds;
  QZ_LOG_INFO("slip work time:%.0f", slip_ring_time);
  return save_work_info({{kTotalWorkTime, cfg_json_get_number(work_, kTotalWorkTime) + seconds},
                         {kTotalWorkMil, cfg_json_get_number(work_, kTotalWorkMil) + mileage},
                         {kSlipRingWorkTime, slip_ring_time}});
}

Result Settings::ux_work_info_reset() {
  const std::lock_guard lock(mutex_);
  return save_work_info({{kTotalWorkTime, 0}, {kTotalWorkMil, 0}});
}

Result Settings::ux_cfg_set_slipring_work_time(double seconds) {
  const std::lock_guard lock(mutex_);
  return save_work_info({{kSlipRingWorkTime, seconds}});
}

void Settings::init_slip_ring_once() {
  const std::lock_guard lock(mutex_);
  if (cfg_json_get_integer<std::uint8_t>(work_, kSlipRingInitFlag) != 0) return;
  QZ_LOG_INFO("init slip ring data");
  save_work_info(
      {{kSlipRingWorkTime, cfg_json_get_number(work_, kTotalWorkTime)}, {kSlipRingInitFlag, 1}});
}

Result Settings::save_work_info(Values values) {
  bool all_set = true;
  for (const auto& [key, value] : values) all_set &= cfg_json_set_number(work_, key, value) == kOk;
  return ux_cfg_sync() == kOk && all_set ? kOk : kErrFailed;
}

Result Settings::ux_cfg_sync() {
  if (cfg_json_sync(work_) != kOk) return kErrFailed;
  write_digest_and_backup();
  return kOk;
}

std::optional<std::int32_t> Settings::ux_cfg_get_gnss_user_cfg(GnssSetting setting) const {
  const std::lock_guard lock(mutex_);
  if (!gnss_ready_) return std::nullopt;
  return cfg_json_get_integer<std::int32_t>(gnss_, key_of(setting));
}

Result Settings::ux_cfg_set_gnss_user_cfg(GnssSetting setting, double value) {
  const std::lock_guard lock(mutex_);
  if (!gnss_ready_) return kErrNotReady;
  if (cfg_json_set_number(gnss_, key_of(setting), value) != kOk) return kErrFailed;
  return cfg_json_sync(gnss_);
}

}  // namespace qz::ux
