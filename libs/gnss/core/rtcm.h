// Corrections in the receiver's stream: RTCM 3 messages, collected per epoch and published as one
// block of observations, RTCM 2 frames and CMR frames. Each is checked (CRC-24Q, word parity,
// 8-bit sum) before it is filed or published; the bytes are passed on as received.
#pragma once

#include <cstdint>

#include "libs/gnss/core/splitter.h"

namespace qz::gnss {

void gnss_rtcm_list_init();

PRC_RSLT common_prc_rtcmv3(FrameInput& input);
PRC_RSLT common_prc_rtcm(FrameInput& input);
// Publishes the frame and ends the pass after it.
PRC_RSLT common_prc_cmr(FrameInput& input);

// Files one RTCM 3 frame: ephemerides are published at once, observations wait for their epoch.
QZ_INT32 gnss_rtcm_msg_process(const std::uint8_t* frame, std::uint32_t length, OEM_TYPE oem);
// Publish a finished epoch; -1 when none was waiting.
QZ_INT32 gnss_rtcm_rtcm32_pub();
QZ_INT32 gnss_rtcm_rtcm3_pub();
void insert_unExpectedRtcm(QZ_INT32 number);

QZ_INT32 common_memcpy(void* destination, QZ_INT32 destination_size, const void* source,
                       QZ_INT32 source_length);

}  // namespace qz::gnss
