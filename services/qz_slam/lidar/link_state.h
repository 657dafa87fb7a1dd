#pragma once

#include <optional>

namespace qz::laser {

// Whether the lidar's interface is up and has a carrier; nothing (logged) when it cannot be asked.
std::optional<bool> lidar_link_running();

}  // namespace qz::laser
