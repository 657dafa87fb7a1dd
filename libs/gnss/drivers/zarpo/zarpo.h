// The driver of the maker's earlier zarpo boards: one port for commands and logs, plain-text
// commands, logs in the 28-byte framing.
#pragma once

#include <cstdint>

#include "libs/gnss/core/splitter.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss {

extern const GNSS_INTERFACE_STRUCT s_gnss_interface_zarpo;

// One read into the primary buffer: 0 when bytes came, -1 when none did or the read failed.
QZ_INT32 zarpo_set_data_recv();
void gnss_data_process_zarpo();

PRC_RSLT zarpo_prc_binary(FrameInput& input);
QZ_INT32 zarpo_process_msgid(std::uint32_t msgid, const std::uint8_t* frame, std::uint32_t length);

// Commands the decoders send.
QZ_INT32 zarpo_set_psrdopb(DAT_FRQ rate);
QZ_INT32 zarpo_set_nmea(DAT_FRQ rate, DAT_ID id);

// The descriptor the driver uses for commands and data; -1 before the port set-up.
int zarpo_port();

}  // namespace qz::gnss
