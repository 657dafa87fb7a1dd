#include "services/qz_upload/network/network_settings.h"

#include "framework/config/cfg_json.h"

namespace qz {

NetworkSettings load_network_settings() {
  cfg_json_handle file;
  cfg_json_init(file, "/data/app/conf/upload.json", "");
  const auto text = [&](const char* key) { return cfg_json_get_string(file, key).value_or(""); };
  return {text("routeProbeAddress"), text("pingAddress"), text("pingHost")};
}

}  // namespace qz
