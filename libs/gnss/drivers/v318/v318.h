// The drivers of the maker's V318 and V318R boards: one engine, two tables of differences.
#pragma once

#include <cstdint>

#include "libs/gnss/core/splitter.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss {

extern const GNSS_INTERFACE_STRUCT s_gnss_interface_zarpo_v318;
extern const GNSS_INTERFACE_STRUCT s_gnss_interface_zarpo_v318r;

QZ_INT32 zarpo_v318_set_data_recv();
QZ_INT32 zarpo_v318_set_data_recv2();
QZ_INT32 zarpo_v318r_set_data_recv();
QZ_INT32 zarpo_v318r_set_data_recv2();

// The board selector is 1 for the V318 and 2 for the V318R; any other value gives -1 at once.
QZ_INT32 gnss_data_process_zarpo_v318_1(QZ_INT8 board);
QZ_INT32 gnss_data_process_zarpo_v318_2(QZ_INT8 board);
void gnss_data_process_zarpo_v318();
void gnss_data_process_zarpo_v318r();

PRC_RSLT zarpo_v318_prc_binary(FrameInput& input);
PRC_RSLT zarpo_v318r_prc_binary(FrameInput& input);

// Milliseconds per pldxobs epoch count.
void device_set_zarpoV318_pldxobs_div(DAT_FRQ rate);
void device_set_zarpoV318R_pldxobs_div(DAT_FRQ rate);

}  // namespace qz::gnss
