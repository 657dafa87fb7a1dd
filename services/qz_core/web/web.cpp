/*
 * Serves the configuration page over HTTP and keeps the device name in its scripts equal to the
 * one in the device information. web_init reads the identity, rewrites the scripts, chooses the
 * document root and then blocks in listen, so this work is done before the first request. The bus
 * handlers are meant for another thread, since the one in web_init stays occupied. Both sides meet
 * in the WebProcess, which the constructor creates.
 */
#include "services/qz_core/web/web.h"

#include <httplib.h>

#include "framework/config/cfg_json.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/process.h"
#include "framework/util/text.h"
#include "messages/events.h"

namespace qz::web {
namespace {

constexpr const char* kStandardRoot = "/data/web/www";
constexpr const char* kCustomRoot = "/data/web/www-custom";
constexpr const char* kStandardTraits = "/data/web/www/dev-traits.js";
constexpr const char* kCustomTraits = "/data/web/www-custom/dev-traits.js";
constexpr const char* kCustomMaster = "/data/web/www-custom/dev-traits-custom.js";
constexpr std::size_t kWorkerThreads = 3;

// Takes the text between the first two single quotes of the first line that mentions devName. If
// that line lacks the quotes the result is nothing, even when a later line is well formed.
std::optional<std::string> dev_name_of(std::string_view script) {
  for (const std::string_view line : split(script, '\n')) {
    if (line.find("devName") == std::string_view::npos) continue;
    const std::size_t open = line.find('\'');
    // Without an opening quote npos is passed on as it is, because npos + 1 wraps to 0 and would
    // start a search at the beginning of the line.
    const std::size_t close = open == std::string_view::npos ? open : line.find('\'', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(open + 1, close - open - 1));
  }
  return std::nullopt;
}

// Brings the name into the master script, then copies the master over the served script. Without a
// master nothing is touched.
void update_custom_traits_js(std::string_view name) {
  std::error_code error;
  if (!std::filesystem::exists(kCustomMaster, error)) {
    QZ_LOG_INFO("file %s does not exist", kCustomMaster);
    return;
  }
  const bool target_missing = !std::filesystem::exists(kCustomTraits, error);
  if (target_missing) QZ_LOG_INFO("file %s does not exist", kCustomTraits);
  update_dev_traits_js(kCustomMaster, name);
  const std::optional<std::string> master = read_file(kCustomMaster);
  // The copy is skipped only when both scripts are equal. A served script that exists but cannot
  // be read compares unequal, so it is written as well.
  if (!master || (!target_missing && read_file(kCustomTraits) == master)) return;
  QZ_LOG_INFO("update file:%s", kCustomTraits);
  if (!replace_file(kCustomTraits, *master)) QZ_LOG_ERROR("%s not written", kCustomTraits);
  run_program({"sync"});
}

}  // namespace

Result update_dev_traits_js(const std::filesystem::path& file, std::string_view name) {
  const std::optional<std::string> script = read_file(file);
  const std::optional<std::string> old = script ? dev_name_of(*script) : std::nullopt;
  if (!old) {
    QZ_LOG_ERROR("get devName of %s failed", file.c_str());
    return kErrFailed;
  }
  // An unchanged name returns before the write and the sync.
  if (*old == name) {
    QZ_LOG_INFO("no need to update %s", file.c_str());
    return kOk;
  }
  // The old name is part of the search text, so an entry that holds a different name stays as it
  // is.
  const std::string from = "devName: '" + *old + "'";
  const std::string to = "devName: '" + std::string(name) + "'";
  std::string updated;
  std::size_t at = 0;
  // The search runs over the original text and goes on behind each match. A new name that contains
  // the old one, such as Old2 for Old, is therefore not replaced again.
  for (std::size_t found = script->find(from); found != std::string::npos;
       found = script->find(from, at)) {
    updated.append(*script, at, found - at).append(to);
    at = found + from.size();
  }
  updated.append(*script, at);
  const bool written = replace_file(file, updated);
  if (written) {
    QZ_LOG_INFO("update devName of %s: %s ->%s", file.c_str(), old->c_str(),
                std::string(name).c_str());
  } else {
    QZ_LOG_ERROR("update devName of %s failed: %s ->%s", file.c_str(), old->c_str(),
                 std::string(name).c_str());
  }
  run_program({"sync"});
  return kOk;
}

std::optional<std::string> firmware_file_name(std::string_view uploaded) {
  // Both separators count, whatever system the upload came from, so a Windows path is cut as well.
  const std::size_t slash = uploaded.find_last_of("/\\");
  const std::string_view last =
      slash == std::string_view::npos ? uploaded : uploaded.substr(slash + 1);
  if (!is_path_component(last)) return std::nullopt;
  return std::string(last);
}

WebApi::WebApi(const std::filesystem::path& settings) {
  cfg_json_handle file;
  std::string key;
  if (cfg_json_init(file, settings, "web") == kOk) {
    key = cfg_json_get_string(file, "deviceInfoKey").value_or("");
  }
  process_ = std::make_unique<WebProcess>(std::move(key));
}

WebApi::~WebApi() { stop(); }

int WebApi::web_init(std::uint16_t port) {
  const std::optional<WebProcess::DeviceIdentity> identity = process_->get_device_info();
  // Without an identity the scripts keep the names they have, and the standard root is served.
  if (identity) {
    update_custom_traits_js(identity->name);
    update_dev_traits_js(kStandardTraits, identity->name);
    update_dev_traits_js(kCustomTraits, identity->name);
    QZ_LOG_INFO("DEVICE: %s, %s, custom %d", identity->sn.c_str(), identity->name.c_str(),
                identity->custom);
  }
  const bool custom = identity && identity->custom == 1;
  server_ = std::make_unique<httplib::Server>();
  // The server takes ownership of the pool when it starts to listen, hence the bare new.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  register_routers(*server_);
  server_->set_mount_point("/", custom ? kCustomRoot : kStandardRoot);
  QZ_LOG_INFO("start http server...");
  return server_->listen("0.0.0.0", port) ? 0 : -1;
}

void WebApi::stop() {
  if (server_) server_->stop();
}

std::vector<event_handler> WebApi::web_event_handlers() {
  // The handlers capture this, so the WebApi must outlive their subscription.
  const auto to = [this](void (WebProcess::*handler)(ByteView)) {
    return [this, handler](const qz_platform_sal_message& message) {
      ((*process_).*handler)(message.payload());
    };
  };
  return {
      {MSG_ID_WEB_CMD_ACK, to(&WebProcess::web_process_cmd_ack)},
      {MSG_ID_IMU_CALIB_STATUS, to(&WebProcess::web_process_imu_calib_status)},
      {MSG_ID_BLH, to(&WebProcess::web_process_blh_info)},
      {MSG_ID_NAV_NOTIFY, to(&WebProcess::web_process_nav_notify)},
  };
}

}  // namespace qz::web
