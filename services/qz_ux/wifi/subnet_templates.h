#pragma once

// Moves the access point to another subnet 192.168.x by rewriting the Wi-Fi start script and the
// DHCP server's configuration from templates. The service does not use this.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/util/result.h"

namespace qz::ux {

// Takes the active files as templates, unless the templates still equal their saved copies.
Result net_cfg_init();

// `changed` tells whether an active file was replaced.
Result net_cfg_update_subnet(std::uint8_t subnet, bool& changed);

// The x of the first 192.168.x in the text.
std::optional<std::uint8_t> net_cfg_get_subnet(std::string_view text);

// Replaces the first address of the old subnet in every line.
std::string net_cfg_replace_subnet(std::string_view text, std::uint8_t from, std::uint8_t to);

Result check_and_add_exec_permission(const std::filesystem::path& path, bool& changed);

}  // namespace qz::ux
