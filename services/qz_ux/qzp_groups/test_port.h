#pragma once

// The ASCII commands of the test-command port: each names one setting for qz_nav's data module.

#include "services/qz_ux/qzp_groups/device.h"

namespace qz::ux::qzp {

// One read chunk, examined by itself. False for a text of fewer than 5 or more than 20 bytes.
bool decode_cmd(Device& device, ByteView text);

}  // namespace qz::ux::qzp
