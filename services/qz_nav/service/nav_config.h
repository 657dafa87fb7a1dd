#pragma once

#include "framework/config/cfg_json.h"
#include "services/qz_nav/encoder/encoder_stream.h"
#include "services/qz_nav/mcu/mcu_service.h"

namespace qz::nav {

// The "nav" section of the device's configuration; nothing when it cannot be read. A missing number
// is 0, but for the leap seconds, and one that is too large keeps its low bits.
std::optional<McuSettings> nav_cfg_init();

// From the calibration of a model with a rotating head.
EncoderSettings nav_cfg_get_encoder(const cfg_json_handle& calibration);

}  // namespace qz::nav
