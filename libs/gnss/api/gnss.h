// The GNSS receiver library: it splits a receiver's byte stream into logs, NMEA sentences and
// corrections, decodes them into fixed records for the host's callback, and configures the
// receiver with its own command set.
//
// One driver is chosen by qz_gnss_init from the brand and the board. The library may be
// initialised on one thread and fed on another: until qz_gnss_init has finished, every operation
// that needs a driver or a buffer returns -1. After that, all operations but the debug switch and
// the detection hook must come from one thread; the callback runs on it, inside the operation.
// Operations return 0 on success and -1 on failure unless said otherwise.
#pragma once

#include "libs/gnss/core/types.h"

namespace qz::gnss {
extern "C" {

// Selects the driver and creates the receive buffers. A driver whose own set-up fails is logged
// and the result is still 0; an unsupported brand or board gives -1.
QZ_INT32 qz_gnss_init(GNSS_BASIC_INIT_INFO* pbasicinfo);

QZ_INT32 qz_gnss_reset(GNSS_RESET_TYPE type);

// Ids 1 to 81, rates 1 to 21.
QZ_INT32 qz_gnss_set_subdat_log(GNSS_SUB_DAT_INFO* info);
// Writes the stored rate of info->datid into info->datfrq.
QZ_INT32 qz_gnss_get_subdat_log(GNSS_SUB_DAT_INFO* info);
// Asks for the log at 1 Hz unless it already comes at least once a second.
QZ_INT32 qz_gnss_set_getdat_log(GNSS_SUB_DAT_INFO* info);

QZ_INT32 qz_gnss_set_uelemask(QZ_UINT8 degrees);  // at most 90
QZ_INT32 qz_gnss_set_updopmask(QZ_UINT8 mask);    // at most 100
QZ_INT32 qz_gnss_set_1ppsctrl(QZ_UINT8 enable);
QZ_INT32 qz_gnss_set_satellite_able(GNSS_SATELLITE_ABLE_STRUCT* able);
QZ_INT32 qz_gnss_set_signal_tracking(GNSS_SIGNAL_TRACKING_STRUCT* tracking);
QZ_INT32 qz_gnss_set_base_station(GNSS_BASE_SET_STRUCT* base);
// Also switches the correction outputs off.
QZ_INT32 qz_gnss_set_rover_station();
void qz_gnss_close_diff_data();

// Writes corrections to the receiver; while it is a base they are dropped and the result is 0.
QZ_INT32 qz_gnss_pub_diffdata(QZ_INT8* data, QZ_INT32 length);
QZ_INT32 qz_gnss_pub_diffdata_new(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length);

// Reads what the driver's ports offer and decodes everything complete.
QZ_INT32 qz_gnss_process_data();
// Appends receiver bytes for the next decoding pass.
QZ_INT32 qz_save_gnss_data_to_buf(const QZ_UINT8* bytes, QZ_UINT32 count);
// One pass of the first port's splitter.
QZ_INT32 qz_decode_gnss_data();

QZ_INT32 qz_gnss_get_status_info(GNSS_STATUS_INFO* info);
// Copies "1.0.3" and "2018_07_08" without terminators.
QZ_INT32 qz_gnss_get_libversion(QZ_UINT8* version, QZ_UINT8* date);
QZ_INT32 qz_gnss_get_vision(GNSS_BOARD_VER_STRUCT* version);

// Either may be called at any time, from any thread.
QZ_INT32 qz_gnss_set_debug_enable(int enable);
void qz_gnss_set_detect_dev_func(void (*detect)(int present));

QZ_INT32 qz_gnss_set_rtx(QZ_UINT8 enable);
QZ_INT32 qz_gnss_set_rtcmB1CB2A_enable(QZ_BOOL enable);
// Sends every stored setting again.
QZ_INT32 qz_gnss_set_all_param();
QZ_INT32 qz_gnss_set_cleaneph_status(QZ_UINT32 status);
// The driver's CLEAN_EPH_STATUS, or -1.
QZ_INT32 qz_gnss_get_cleaneph_status();
QZ_INT32 qz_gnss_set_rtk_timeout(QZ_UINT32 timeout);
QZ_INT32 qz_gnss_set_wide_fix(QZ_BOOL enable);
QZ_INT32 qz_gnss_get_tracking_param(GNSS_X5_TRACKING_STRUCT* tracking);
QZ_INT32 qz_gnss_set_tracking_param(GNSS_X5_TRACKING_STRUCT* tracking);

}  // extern "C"
}  // namespace qz::gnss
