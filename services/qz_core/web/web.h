#pragma once

// The web configuration API: HTTP and JSON for the scanner's configuration page (docs/web_api.md).
// qz_core builds it in but does not start it. A deployment that wants it calls web_init on a thread
// of its own and subscribes web_event_handlers() on a message thread.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "services/qz_core/web/web_process.h"

namespace httplib {
class Server;
}

namespace qz::web {

inline constexpr std::uint16_t kWebPort = 80;
inline constexpr const char* kWebSettingsPath = "/data/app/conf/qz_core.json";

class WebApi {
 public:
  // Reads the key of the protected device information file from the settings.
  explicit WebApi(const std::filesystem::path& settings = kWebSettingsPath);
  ~WebApi();
  WebApi(const WebApi&) = delete;
  WebApi& operator=(const WebApi&) = delete;

  // Serves until stop(); 0 afterwards, -1 when the port cannot be opened.
  int web_init(std::uint16_t port = kWebPort);
  void stop();

  std::vector<event_handler> web_event_handlers();

 private:
  void register_routers(httplib::Server& server);

  std::unique_ptr<WebProcess> process_;
  std::unique_ptr<httplib::Server> server_;
  std::atomic<bool> s_isPwdSet{false};
};

// Sets the device name in a page script, in every "devName: '<old>'". 0, or 0x01030002 when the
// script has no such line or cannot be written.
Result update_dev_traits_js(const std::filesystem::path& file, std::string_view name);

// The last path component of an uploaded file's name; nothing for "", "." and "..".
std::optional<std::string> firmware_file_name(std::string_view uploaded);

}  // namespace qz::web
