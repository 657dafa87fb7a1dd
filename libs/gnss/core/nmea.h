// NMEA sentences and command answers. A sentence ("$", fields, "*", two hexadecimal digits, CR LF)
// is accepted when its checksum holds, and published under its DAT_ID. A candidate without an end
// within 300 bytes, or with a wrong checksum, is a false start.
#pragma once

#include <cstdint>

#include "libs/gnss/core/splitter.h"

namespace qz::gnss {

PRC_RSLT common_prc_nmea(FrameInput& input);
// Answers to commands are cut out and dropped.
PRC_RSLT common_prc_answer(FrameInput& input);

QZ_INT32 nmea_process_msgid(const std::uint8_t* sentence, std::uint32_t length);
QZ_INT32 nmea_process_gga(const std::uint8_t* sentence, std::uint32_t length);
QZ_INT32 nmea_process_gsv(const std::uint8_t* sentence, std::uint32_t length);
QZ_INT32 nmea_process_gsa(const std::uint8_t* sentence, std::uint32_t length);
QZ_INT32 nmea_process_dispatch(DAT_ID id, const std::uint8_t* sentence, std::uint32_t length);

inline constexpr std::uint32_t kNmeaFieldBytes = 100;  // 99 characters and the terminator

// Field k, counted from the address field (0); "," and "*" end a field. Longer fields are cut.
void nmea_get_field(const std::uint8_t* sentence, std::uint32_t length, char* destination,
                    std::uint8_t k);

void nmea_set_gga_div(DAT_FRQ rate);
// Copies out and clears the satellites that GSA listed as used.
QZ_INT32 common_prc_get_svprn_from_gsa(QZ_UINT32* sv_prn);
QZ_INT32 common_prc_get_lag();
QZ_INT32 common_prc_get_rtk_status();

}  // namespace qz::gnss
