// The driver of Septentrio X5 receivers: their ASCII commands on the command port and the SBF
// blocks they send on the data port.
#pragma once

#include <cstdint>

#include "libs/gnss/core/splitter.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss {

extern const GNSS_INTERFACE_STRUCT s_gnss_interface_septentrio_x5;

// The command port into the first receive buffer, the data port into the second. 0, or -1 after
// a read error or while the data port had to be reopened.
QZ_INT32 septentrio_x5_set_data_recv();
QZ_INT32 septentrio_x5_set_data_recv2();
void gnss_data_process_septentrio_x5();

// Completes one SBF block that begins "$@" and decodes it.
PRC_RSLT septentrio_x5_prc_binary(FrameInput& input);
QZ_INT32 septentrio_x5_process_msgid(std::uint32_t number, const std::uint8_t* block,
                                     std::uint32_t length);

// The rate last applied to a subscription; DAT_FRQ_START when none since start-up or a reset.
DAT_FRQ septentrio_x5_recorded_rate(DAT_ID id);

}  // namespace qz::gnss
