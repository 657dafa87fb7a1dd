/*
 * Log output for decoded battery frames and commands; the functions keep no state, so how often a
 * line appears is up to the caller.
 */
#pragma once

#include "services/qz_power/battery/battery_frame.h"

namespace qz {

void log_pack_faults(std::uint16_t fault_code);
void log_pack_cycle(const PackData& pack, bool in_detail);
void log_module_cycle(const ModuleData& module);
void log_pack_fields(const std::optional<PackData>& pack, const std::optional<PackKey>& key);

// `source` is "large battery" or "em".
void log_key_cmd(const char* source, std::uint8_t key_cmd);
void log_power_cmd(const char* source, std::uint8_t power_cmd);

}  // namespace qz
