// The pair of pipes on which qz_nav and qz_ux exchange typed frames.
#pragma once

#include <cstdint>

namespace qz {

inline constexpr const char* kDataToUxPipe = "/tmp/fif_data_to_ux";
inline constexpr const char* kUxToDataPipe = "/tmp/fif_ux_to_data";

// The frame's message id. The DAT_STRUCT records are the GNSS library's.
enum NAV_UX_DATA_TYPE : std::uint16_t {
  // To qz_ux. 1 to 10 carry one sentence as received.
  NAV_UX_DATA_GGA = 1,
  NAV_UX_DATA_RMC = 2,
  NAV_UX_DATA_GLL = 3,
  NAV_UX_DATA_GST = 4,
  NAV_UX_DATA_VTG = 5,
  NAV_UX_DATA_ZDA = 6,
  NAV_UX_DATA_GBS = 7,
  NAV_UX_DATA_GRS = 8,
  NAV_UX_DATA_GSV = 9,
  NAV_UX_DATA_GSA = 10,
  NAV_UX_DATA_BLH = 11,               // DAT_STRUCT_BLH
  NAV_UX_DATA_TIME = 12,              // DAT_STRUCT_TIME
  NAV_UX_DATA_DOP = 13,               // DAT_STRUCT_DOP
  NAV_UX_DATA_BASE_POSITION = 14,     // DAT_STRUCT_BASE_POSITION
  NAV_UX_DATA_SV_TRACK = 15,          // DAT_STRUCT_SV_TRACK
  NAV_UX_DATA_POSINFO = 16,           // DAT_STRUCT_POSINFO
  NAV_UX_DATA_IMU_CALIB_STATUS = 17,  // MSG_IMU_CALIB_STATUS
  NAV_UX_DATA_RAW_IMU = 18,           // 20 "$GTIMU" sentences
  NAV_UX_DATA_TILT_REPLY = 19,        // TILT_REPLY_STRUCT

  // To qz_nav.
  NAV_UX_CMD_DIFF_DATA = 20,       // correction bytes
  NAV_UX_CMD_CALIB_MODE = 21,      // i32
  NAV_UX_CMD_SAVE_IMU_MODE = 22,   // u8 flag
  NAV_UX_CMD_RAW_IMU_OUTPUT = 23,  // u8 flag
  NAV_UX_CMD_TILT_PARAM = 24,      // TILT_MEASURE_PARAM_STRUCT
  NAV_UX_CMD_SAVE_IMU_LOG = 25,    // u8 flag
  NAV_UX_CMD_ANGLE_MASK = 26,      // u32 degrees
  NAV_UX_CMD_RTK_TIMEOUT = 27,     // u32 seconds
  NAV_UX_CMD_RESET_EPHEM = 28,     // one byte, not read
  NAV_UX_CMD_POS_DIV = 29,         // u32, in units of 10 ms
  NAV_UX_CMD_BOARD_PARAM = 30,     // u16 navSysModel
};

}  // namespace qz
