/*
 * Turns asynchronous bus messages into calls that the web server can make and wait for. A command
 * goes through exchange, which publishes it and polls a context until web_process_cmd_ack marks
 * that context as answered. Status records need no request: their handlers keep the latest copy
 * under s_mtx_data, and the getters read it. Device details come from files that are read afresh
 * on each call. Commands and acknowledgements must run on different threads, or a command would
 * wait out its timeout.
 */
#include "services/qz_core/web/web_process.h"

#include <thread>

#include "framework/bus/bus.h"
#include "framework/config/cfg_json.h"
#include "framework/hal/security/security.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "messages/events.h"

namespace qz::web {
namespace {

constexpr std::uint64_t kAnswerTimeoutMs = 5000;
constexpr auto kPollInterval = std::chrono::microseconds(100);
constexpr const char* kDeviceInfoPath = "/config/device_info.enc";
constexpr const char* kVersionPath = "/sw/version.txt";
constexpr std::size_t kVersionChars = 23;
constexpr std::size_t kCalibFlagsAt = 77;

}  // namespace

Result WebProcess::exchange(Context& context, WebCommand command, std::uint8_t value,
                            std::int32_t channel) {
  // Held for the whole round trip, so only one command is under way. A second caller may wait up
  // to 5 s for the first and then as long again for its own answer.
  const std::lock_guard lock(s_mtx_request);
  // The flags are cleared before the publication. Cleared after it, a quick answer would be wiped
  // out and the caller would time out.
  context.received = false;
  context.success = false;
  WEB_CMD_STRUCT request{};
  request.command = command;
  request.value = value;
  request.channel = channel;
  qz_platform_sal_publish(MSG_ID_WEB_CMD, request);
  const std::uint64_t start = get_local_time_ms();
  // The acquire pairs with the release in web_process_cmd_ack: whoever sees received also sees the
  // success flag and the Wi-Fi answer written before it.
  while (!context.received.load(std::memory_order_acquire)) {
    if (get_local_time_ms() - start > kAnswerTimeoutMs) return kErrTimeout;
    std::this_thread::sleep_for(kPollInterval);
  }
  return context.success.load() ? kOk : kErrFailed;
}

Result WebProcess::request_reboot() { return exchange(s_reboot_ctx, WEB_CMD_REBOOT); }

Result WebProcess::imu_calib_control(std::uint8_t mode) {
  return exchange(s_imu_calib_control_ctx, WEB_CMD_IMU_CALIB_MODE, mode);
}

Result WebProcess::imu_calib_save_data(std::uint8_t enable) {
  return exchange(s_imu_calib_save_data_ctx, WEB_CMD_SAVE_IMU_DATA, enable);
}

Result WebProcess::imu_calib_save_log(std::uint8_t enable) {
  return exchange(s_imu_calib_save_log_ctx, WEB_CMD_SAVE_IMU_LOG, enable);
}

Result WebProcess::wifi_info(WIFI_INFO_STRUCT& out) {
  const Result result = exchange(s_wifi_ctx, WEB_CMD_GET_WIFI_INFO);
  if (result == kOk) out = wifi_answer_;
  return result;
}

Result WebProcess::set_wifi(std::int32_t channel, std::uint8_t mode) {
  // The mode travels in the request's value field, while the channel has a field of its own.
  return exchange(s_wifi_ctx, WEB_CMD_SET_WIFI_PARAM, mode, channel);
}

void WebProcess::web_process_cmd_ack(ByteView payload) {
  // The size is checked first because the result of record_from is dereferenced without a further
  // test.
  if (payload.size() != sizeof(WEB_CMD_ACK_STRUCT)) return;
  const auto ack = *record_from<WEB_CMD_ACK_STRUCT>(payload);
  // on_web_ack: the row of the answered command.
  Context* context = nullptr;
  switch (ack.command) {
    case WEB_CMD_REBOOT:
      context = &s_reboot_ctx;
      break;
    case WEB_CMD_IMU_CALIB_MODE:
      context = &s_imu_calib_control_ctx;
      break;
    case WEB_CMD_SAVE_IMU_DATA:
      context = &s_imu_calib_save_data_ctx;
      break;
    case WEB_CMD_SAVE_IMU_LOG:
      context = &s_imu_calib_save_log_ctx;
      break;
    case WEB_CMD_GET_WIFI_INFO:
      // This answer carries data instead of a verdict: its result field holds the channel, so it
      // is not compared with 0 and success is set outright.
      wifi_answer_ = {ack.result, ack.mode, std::string(text_of(ack.ssid))};
      s_wifi_ctx.success = true;
      s_wifi_ctx.received.store(true, std::memory_order_release);
      return;
    case WEB_CMD_SET_WIFI_PARAM:
      context = &s_wifi_ctx;
      break;
    // An acknowledgement of some other command wakes nobody.
    default:
      return;
  }
  // For these commands a result of 0 means success. It is stored before received, because the
  // waiting thread reads it as soon as received is set.
  context->success = ack.result == 0;
  context->received.store(true, std::memory_order_release);
}

void WebProcess::web_process_imu_calib_status(ByteView payload) {
  // A payload of the wrong size leaves the last good record in place.
  if (payload.size() != sizeof(MSG_IMU_CALIB_STATUS)) return;
  const std::lock_guard lock(s_mtx_data);
  calib_status_ = record_from<MSG_IMU_CALIB_STATUS>(payload);
}

void WebProcess::web_process_blh_info(ByteView payload) {
  if (payload.size() != sizeof(DAT_STRUCT_BLH)) return;
  const std::lock_guard lock(s_mtx_data);
  blh_ = record_from<DAT_STRUCT_BLH>(payload);
}

void WebProcess::web_process_nav_notify(ByteView payload) {
  if (payload.size() != sizeof(NAV_NOTIFY_STRUCT)) return;
  const std::lock_guard lock(s_mtx_data);
  nav_notify_ = record_from<NAV_NOTIFY_STRUCT>(payload);
}

Result WebProcess::imu_calib_progress(MSG_IMU_CALIB_STATUS& out) const {
  const std::lock_guard lock(s_mtx_data);
  // Fails until a first record has arrived; after that the latest one is given, however old it is.
  if (!calib_status_) return kErrFailed;
  out = *calib_status_;
  return kOk;
}

Result WebProcess::imu_calib_status(IMU_CALIB_STATUS& out) const {
  const std::lock_guard lock(s_mtx_data);
  if (!nav_notify_) return kErrFailed;
  // The flags are taken from the raw bytes at offsets 77, 78 and 79, so any change to the layout
  // of NAV_NOTIFY_STRUCT ahead of them moves them.
  const ByteView bytes = record_bytes(*nav_notify_);
  out = {bytes[kCalibFlagsAt], bytes[kCalibFlagsAt + 1], bytes[kCalibFlagsAt + 2]};
  return kOk;
}

Result WebProcess::gnss_blh(DAT_STRUCT_BLH& out) const {
  const std::lock_guard lock(s_mtx_data);
  if (!blh_) return kErrFailed;
  out = *blh_;
  return kOk;
}

std::optional<WebProcess::DeviceIdentity> WebProcess::get_device_info() const {
  cfg_json_handle file;
  const std::optional<std::string> text = read_protected_file(kDeviceInfoPath, device_info_key_);
  if (!text || cfg_json_init_text(file, *text, "deviceInfo") != kOk) {
    QZ_LOG_ERROR("device info init error! path: %s", kDeviceInfoPath);
    return std::nullopt;
  }
  const std::optional<std::string> name = cfg_json_get_string(file, "devType");
  const std::optional<std::string> sn = cfg_json_get_string(file, "SN");
  // Both are required: with one missing there is no identity at all, and web_init leaves the
  // scripts alone.
  if (!name || !sn) {
    QZ_LOG_ERROR("get dev_name, sn failed");
    return std::nullopt;
  }
  return DeviceIdentity{*name, *sn, cfg_json_get_integer<std::uint8_t>(file, "customWeb")};
}

Result WebProcess::system_info(SYS_INFO_STRUCT& out) const {
  cfg_json_handle file;
  const std::optional<std::string> text = read_protected_file(kDeviceInfoPath, device_info_key_);
  if (!text || cfg_json_init_text(file, *text, "deviceInfo") != kOk) {
    QZ_LOG_ERROR("device info init error! path: %s", kDeviceInfoPath);
    // A file that cannot be opened or parsed gives this code, while missing fields give
    // kErrFailed.
    return kErrNoHandle;
  }
  const std::optional<std::string> name = cfg_json_get_string(file, "devType");
  const std::optional<std::string> sn = cfg_json_get_string(file, "SN");
  const std::optional<std::string> pn = cfg_json_get_string(file, "PN");
  if (!name || !sn || !pn) {
    QZ_LOG_ERROR("get dev_name, sn, pn failed");
    return kErrFailed;
  }
  const std::optional<std::string> version = read_file(kVersionPath);
  if (!version) return kErrFailed;
  const std::string_view line = std::string_view(*version).substr(0, version->find('\n'));
  const std::size_t end = std::min(line.find_first_not_of("0123456789."), line.size());
  out = {*name, *sn, *pn, std::string(line.substr(0, std::min(end, kVersionChars)))};
  return kOk;
}

}  // namespace qz::web
