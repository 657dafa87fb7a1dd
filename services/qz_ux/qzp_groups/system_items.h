#pragma once

// The data of the answer items that the system, data-link and system-status groups share.

#include "framework/util/bytes.h"
#include "services/qz_ux/qzp_groups/device.h"

namespace qz::ux::qzp {

Bytes power_status_0304(const DeviceFacts& facts);
// 0x0306, or with `extended` 0x0314.
Bytes hardware_info_0306_0314(const DeviceFacts& facts, bool extended);
Bytes firmware_version_0307(const DeviceFacts& facts);
Bytes firmware_protocol_version_0310(const DeviceFacts& facts);
Bytes datalink_mode_1503();
Bytes datalink_work_mode_1505();

}  // namespace qz::ux::qzp
