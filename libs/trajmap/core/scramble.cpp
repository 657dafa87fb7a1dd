#include "libs/trajmap/core/scramble.h"

#include <cstdlib>

namespace SLAM {
namespace {

std::string setting(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value ? value : fallback;
}

}  // namespace

std::string parameterFileKey() { return setting("TRAJMAP_PARAM_KEY", "GX84_MANTLE_DOT_W6"); }

std::string lidarTableKey() { return setting("TRAJMAP_LIDAR_TABLE_KEY", "Kelbo"); }

// An empty setting gives the key 0, which leaves the log readable.
char logKey() { return setting("TRAJMAP_LOG_KEY", "Z")[0]; }

void xorEncryptDecrypt(std::string& data, std::string_view key) {
  if (key.empty()) return;
  for (std::size_t i = 0; i < data.size(); ++i) data[i] ^= key[i % key.size()];
}

}  // namespace SLAM
