// The driver of the Unicore boards before the N4 family (UB280 to UM4B0): its command set, its
// logs in the 28-byte framing and its two receive steps.
#pragma once

#include <atomic>
#include <cstdint>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/splitter.h"
#include "libs/gnss/core/types.h"
#include "libs/gnss/drivers/unicore_common/receive.h"

namespace qz::gnss {

extern const GNSS_INTERFACE_STRUCT s_gnss_interface_unicore;

// The driver's ports and modes.
struct UnicoreState {
  int fd_cmd = -1;      // every command goes here
  int fd_dat = -1;      // read by the first receive step: the command port
  int fd_dat_vip = -1;  // the data port, read by the second step
  int fd_dif = -1;      // corrections to the receiver: the data port
  char com[16] = "com2";
  char com_vip[16] = "com3";
  bool is_base = false;
  std::atomic<std::uint32_t> cleaneph{0};
  unicore::SilenceWatch silence;
};
UnicoreState& unicore_state();

QZ_INT32 unicore_set_data_recv();
QZ_INT32 unicore_set_data_recv2();
void gnss_data_process_unicore_1();
void gnss_data_process_unicore_2();
void gnss_data_process_unicore();

PRC_RSLT unicore_prc_binary(FrameInput& input);
PRC_RSLT unicore_prc_versionb_binary(FrameInput& input);
QZ_INT32 unicore_process_msgid(std::uint32_t msgid, const std::uint8_t* frame, std::uint32_t length,
                               GNSS_DATA_SOURCE_ENUM source);

QZ_INT32 qz_gnss_get_version_unicore(GNSS_BOARD_VER_STRUCT* out);
void device_set_unicore_rawdiv(DAT_FRQ rate);
void device_set_unicore_wide_fix(QZ_BOOL enable);
void reset_unicore_svnr_list();

// Commands the decoders send.
QZ_INT32 unicore_set_psrdopb(DAT_FRQ rate);
QZ_INT32 unicore_set_rtkdopb(DAT_FRQ rate);
QZ_INT32 unicore_set_version(DAT_FRQ rate);
QZ_INT32 unicore_set_gsa(DAT_FRQ rate);

}  // namespace qz::gnss
