#pragma once

// The TF card as a whole. `serial` is the device's serial number.

#include <string_view>

#include "framework/util/result.h"
#include "services/qz_ux/storage/log_archive.h"

namespace qz::ux {

inline constexpr const char* kCardFolder = "/tfcard";

// Gives the card this device's label unless it has it.
void ux_tf_label_check(std::string_view serial);

// Lets the file-transfer account see the card.
void ux_tf_dir_unlock();

// A file getlog_YYYYMMDD on the card is exchanged for the logs around that date.
void ux_tf_cmd_check(const LogArchiver& archiver);

// Moves calibration files that a technician has put on the card for this device to /userconfig.
void ux_tf_config_check(std::string_view serial);

// Formats the card as exFAT and mounts it again. A card that is in use is left as it is.
Result format_card(std::string_view serial);

}  // namespace qz::ux
