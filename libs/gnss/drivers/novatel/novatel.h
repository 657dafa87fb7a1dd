// The driver of NovAtel OEM6 and OEM7 receivers: their ASCII commands, their binary logs and the
// corrections they wrap.
#pragma once

#include <cstdint>

#include "libs/gnss/core/splitter.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss {

extern const GNSS_INTERFACE_STRUCT s_gnss_interface_novatel;

// One read of the data port: 0 when bytes came, -1 when none did or the read failed.
QZ_INT32 novatel_set_data_recv();
void gnss_data_process_novatel();

PRC_RSLT novatel_prc_binary(FrameInput& input);
PRC_RSLT novatel_prc_binary_novatelx(FrameInput& input);
QZ_INT32 novatel_process_msgid(std::uint32_t msgid, std::uint8_t* frame, std::uint32_t length);

// The correction format that the receiver's firmware calls for, from its version log.
QZ_INT32 novatel_get_version(AUTO_DIFF_DATA_STRUCT* out);

// Stops the version log once it has been read.
QZ_INT32 novatel_set_versionb(DAT_FRQ rate);

// Commands that nothing in the system calls; each gives 0, or -1 when the write failed.

// The satellite-visibility log at a rate, or off.
QZ_INT32 novatel_set_satvis(DAT_FRQ rate);
// QZSS tracked (bit 0 of the mask set) or idle.
QZ_INT32 novatel_set_disable_qzsssv(std::uint32_t mask);
// The pseudorange-differential timeout, 30 s.
QZ_INT32 novatel_set_psrdifftimeout();
// The L-band beam assigned automatically (bit 0 of the flag set) or left idle.
QZ_INT32 novatel_set_svbase_diff(std::uint32_t flag);

// Moves the GLONASS epoch of an RTCM 1084 frame in the last 99 ms of a second to the next second
// and renews its CRC. A frame shorter than 13 bytes or with a broken CRC is left as it is.
void novatel_modify_1084(std::uint8_t* frame, std::uint32_t length);

}  // namespace qz::gnss
