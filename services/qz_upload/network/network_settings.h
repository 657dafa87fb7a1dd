#pragma once

#include <string>

namespace qz {

// The public hosts with which a link is tried, from /data/app/conf/upload.json.
struct NetworkSettings {
  std::string route_probe_address;
  std::string ping_address;
  std::string ping_host;
};

NetworkSettings load_network_settings();

}  // namespace qz
