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

// Commands that nothing in the system calls; each gives 0, or -1 when it could not be sent or
// was not answered.

// Writes the text after discarding what the port holds, and leaves the receiver 50 ms.
QZ_INT32 __septentrio_x5_send_uncheck_cmd(QZ_INT32 fd, const char* text);
// Moves the receiver's port `name` and our end on `fd` to `baud`, and checks the receiver there.
QZ_INT32 septentrio_x5_set_band(QZ_INT32 fd, const char* name, QZ_INT32 baud);
// The SBF blocks of compact ranges and of satellite visibility, at a rate or off.
QZ_INT32 septentrio_x5_set_range(DAT_FRQ rate);
QZ_INT32 septentrio_x5_set_satvis2b(DAT_FRQ rate);
QZ_INT32 septentrio_set_datsvtrack(DAT_FRQ rate);
// The receiver's correction-usage setting ("sdcu").
QZ_INT32 septentrio_set_diffcorrusage();
// Asks for the identity once on the data port; -1 for every other rate.
QZ_INT32 septentrio_x5_set_versionb(DAT_FRQ rate);
// Leaves the mask as the receiver has it.
QZ_INT32 qz_gnss_set_elevation_mask_septentrio_x5(QZ_UINT8 degrees);

// The rate last applied to a subscription; DAT_FRQ_START when none since start-up or a reset.
DAT_FRQ septentrio_x5_recorded_rate(DAT_ID id);

}  // namespace qz::gnss
