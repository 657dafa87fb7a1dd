// The driver of Unicore N4 receivers (the UM980): their command set, their binary logs and the
// receive steps that move their bytes into the library's buffers.
#pragma once

#include <cstdint>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/splitter.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss {

extern const GNSS_INTERFACE_STRUCT s_gnss_interface_unicore_n4;

// Read up to ten chunks from the command port, respectively the second port; 0 at once while the
// port is closed, -1 after a read error.
QZ_INT32 unicore_n4_set_data_recv();
QZ_INT32 unicore_n4_set_data_recv2();

// The splitters: of the primary buffer, of the second one, and of both in turn.
void gnss_data_process_unicore_n4_1();
void gnss_data_process_unicore_n4_2();
void gnss_data_process_unicore_n4();

// Decoding.
PRC_RSLT unicore_n4_prc_binary(FrameInput& input);
// 0 also for an id that has no decoder; -1 when the decoder failed.
QZ_INT32 unicore_n4_process_msgid(std::uint32_t msgid, const std::uint8_t* frame,
                                  std::uint32_t length, GNSS_DATA_SOURCE_ENUM source);
QZ_INT32 unicore_n4_prc_bestposb(const std::uint8_t* frame, std::uint32_t length);
QZ_INT32 unicore_n4_prc_vip_bestposb(const std::uint8_t* frame, std::uint32_t length);
QZ_INT32 unicore_n4_prc_psrdopb(const std::uint8_t* frame, std::uint32_t length);
QZ_INT32 unicore_n4_prc_refstationb(const std::uint8_t* frame, std::uint32_t length);
QZ_INT32 unicore_n4_prc_bestxyzb(const std::uint8_t* frame, std::uint32_t length);
QZ_INT32 unicore_n4_prc_bestsatsb(const std::uint8_t* frame, std::uint32_t length);
QZ_INT32 unicore_n4_prc_satvis2b(const std::uint8_t* frame, std::uint32_t length);
QZ_INT32 unicore_n4_prc_rangeb(const std::uint8_t* frame, std::uint32_t length);
QZ_INT32 unicore_n4_prc_rawephemb(const std::uint8_t* frame, std::uint32_t length);
QZ_INT32 unicore_n4_prc_version(const std::uint8_t* frame, std::uint32_t length);

QZ_INT32 qz_gnss_get_version_unicore_n4(GNSS_BOARD_VER_STRUCT* out);
void device_set_unicore_n4_rawdiv(DAT_FRQ rate);
void device_set_unicore_n4_wide_fix(QZ_BOOL enable);
QZ_INT32 qz_gnss_set_wide_fix_unicore_n4(QZ_BOOL enable);
void reset_unicore_n4_svnr_list();

// Commands the decoders send.
QZ_INT32 unicore_n4_set_psrdop(DAT_FRQ rate);
QZ_INT32 unicore_n4_set_version(DAT_FRQ rate);

// Commands reached only by direct call.
QZ_INT32 unicore_n4_set_saveconfig();
QZ_INT32 unicore_n4_set_ip();
QZ_INT32 unicore_n4_set_eth_port();
QZ_INT32 unicore_n4_set_rtktimeout();
QZ_INT32 unicore_n4_set_dgpstimeout();
QZ_INT32 qz_gnss_set_unicore_n4_rtk_reliability(QZ_UINT8 level);
QZ_INT32 qz_gnss_clean_gnssdata_unicore_n4();
QZ_INT32 unicore_n4_set_rangecmpb(DAT_FRQ rate);
QZ_INT32 unicore_n4_set_rtkdopb(DAT_FRQ rate);
QZ_INT32 unicore_n4_set_satvisb(DAT_FRQ rate);
QZ_INT32 unicore_n4_set_headingb(DAT_FRQ rate);

}  // namespace qz::gnss
