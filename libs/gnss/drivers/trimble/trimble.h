// The Trimble packet layer: framing of the 0x02 ... 0x03 packets, the application-file records
// with which the receiver is configured, and the command packets of the driver.
#pragma once

#include <cstdint>

#include "libs/gnss/core/splitter.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss {

enum TRIMBLE_DATAID : std::uint32_t {
  STX = 0x02,
  ETX = 0x03,
  DISSAT = 0x04,
  ENSAT = 0x05,
  GETSERIAL = 0x06,
  RSERIAL = 0x07,
  GSOF = 0x40,
  DIFFTYPE = 0x49,
  GETOPT = 0x4A,
  RETOPT = 0x4B,
  GETSVDATA = 0x54,
  RETSVDATA = 0x55,
  GETRAW = 0x56,
  RAWDATA = 0x57,
  RESETTB = 0x58,
  DIFFPORT = 0x59,
  CLOSETB = 0x5A,
  APPFILE = 0x64,
  GETAPPFILE = 0x65,
  GETAFDIR = 0x66,
  RETAFDIR = 0x67,
  DELAPPFILE = 0x6D,
  BREAKRET = 0x6E,
  ETHCONFIG = 0xAE,
};

struct TRIMBLE_BINARY_HEADER {
  std::uint8_t sop1;
  std::uint8_t uStatus;
  std::uint8_t uType;
  std::uint8_t uLength;
};

// The driver's operation table, its receive step (0 when bytes came, -1 otherwise), the stream
// splitter and the reader of one Trimble packet behind the three bytes the splitter took.
extern const GNSS_INTERFACE_STRUCT s_gnss_interface_trimble;
QZ_INT32 trimble_set_data_recv();
void gnss_data_process_trimble();
PRC_RSLT trimble_prc_binary(FrameInput& input);

// The receiver's station role as the decoder last saw it in a packet's status byte.
enum TRIMBLE_GNSS_STATE : std::uint32_t {
  GNSS_UNKOWNING_STATE = 0,
  GNSS_BASE_STATE = 1,
  GNSS_ROVER_STATE = 2,
};
TRIMBLE_GNSS_STATE trimble_gnss_state_get();
void trimble_gnss_state_set(TRIMBLE_GNSS_STATE state);

// The satellites in use since the table was last taken, one flag per satellite.
struct TRIMBLE_SAT_STATUS {
  std::uint32_t gps[32];
  std::uint32_t glonass[24];
  std::uint32_t beidou[63];
  std::uint32_t galileo[36];
  std::uint32_t qzss[10];
  std::uint32_t irnss[7];
};

// The ports the packets go to and the receiver port index written into output records (15 once
// the ports are open, 0 before). Set by the driver's port set-up.
struct TrimblePorts {
  int fd_cmd = -1;
  int fd_dat = -1;
  std::uint8_t iport = 0;
};
TrimblePorts& trimble_ports();

// The table of satellites in use, filled by the GSOF decoder. Copies it to `out` and clears it;
// -1 for a null pointer.
TRIMBLE_SAT_STATUS& trimble_sat_status();
QZ_INT32 trimble_prc_gsof_get_svstatus(TRIMBLE_SAT_STATUS* out);

// The raw epoch interval in ms: 20 at 50 Hz, 50 at 20 Hz, 100 at 10 Hz, else 1000.
void trimble_set_raw_div(DAT_FRQ rate);
std::uint32_t trimble_raw_div();

// The decoders behind the frame reader, each given the whole packet and its length (data length
// + 6). 0, or -1 (logged) for a packet too short for what it announces or a refused publication.
QZ_INT32 trimble_process_msgid(std::uint32_t type, const std::uint8_t* packet, std::uint32_t length,
                               std::uint8_t status);
QZ_INT32 trimble_prc_gsof(std::uint32_t type, const std::uint8_t* packet, std::uint32_t length);
QZ_INT32 trimble_prc_rawdata(const std::uint8_t* packet, std::uint32_t length);
QZ_INT32 trimble_prc_ephdata(const std::uint8_t* packet, std::uint32_t length);
QZ_INT32 trimble_prc_cmrdata(const std::uint8_t* packet, std::uint32_t length);
// The satellite-detail record in pages, and its one-page form, given the record's data.
QZ_INT32 trimble_prc_gsof_MultiplesvDetailInfo(const std::uint8_t* data, std::uint32_t length);
QZ_INT32 trimble_prc_gsof_svDetailInfo(const std::uint8_t* data, std::uint32_t length);

std::uint8_t zarpofrq_to_trimble(DAT_FRQ rate);
std::uint8_t trimble_outmsg_convert_frq(DAT_FRQ rate);

QZ_INT32 trimble_set_apfl_header(std::uint8_t* buf, QZ_INT32* index, std::uint8_t ifctry);
QZ_INT32 trimble_compages_package(TRIMBLE_DATAID type, const std::uint8_t* data, QZ_INT32 n,
                                  std::uint8_t* out, QZ_INT32* outlen);

// Each builds its packet, writes it and returns 0, or -1 (logged) when framing or writing failed.
QZ_INT32 trimble_set_uart(std::uint32_t baud);
QZ_INT32 trimble_set_uart_of_gsensor(std::uint32_t baud);
QZ_INT32 trimble_set_unlogall();
QZ_INT32 trimble_set_disable_com1();
QZ_INT32 trimble_set_com1_output_1hzgga();
QZ_INT32 trimble_board_reset(std::uint8_t reset_flag);
QZ_INT32 trimble_set_outmsg_record(std::uint32_t dat_id, DAT_FRQ rate);
QZ_INT32 trimble_set_gga_data(DAT_FRQ rate, NMEA_TYPE_ENUM type);
QZ_INT32 trimble_set_gpgga_to_gsensor(DAT_FRQ rate);
QZ_INT32 trimble_set_nmea_data(DAT_FRQ rate, DAT_ID id);
QZ_INT32 trimble_set_gsof_posinfo(DAT_FRQ rate);
QZ_INT32 trimble_set_gsof_blh(DAT_FRQ rate);
QZ_INT32 trimble_set_gsof_postime(DAT_FRQ rate);
QZ_INT32 trimble_set_gsof_dops(DAT_FRQ rate);
QZ_INT32 trimble_set_gsof_posvcv(DAT_FRQ rate);
QZ_INT32 trimble_set_gsof_possigma(DAT_FRQ rate);
QZ_INT32 trimble_set_gsof_ecef_pos(DAT_FRQ rate);
QZ_INT32 trimble_set_gsof_ecef_delta(DAT_FRQ rate);
QZ_INT32 trimble_set_gsof_received_baseinfo(DAT_FRQ rate);
QZ_INT32 trimble_set_gsof_34(DAT_FRQ rate);
QZ_INT32 trimble_set_obs(DAT_FRQ rate);
QZ_INT32 trimble_set_ppsout();
QZ_INT32 trimble_set_rt29(DAT_FRQ rate);
QZ_INT32 trimble_set_eph(DAT_FRQ rate);

// The setting operations. Each returns 0, or -1 (logged) when a packet could not be written;
// the satellite records and the reference station go out twice, 100 ms apart.
QZ_INT32 qz_gnss_set_base_station_trimble(const GNSS_BASE_SET_STRUCT* base);
GNSS_BASE_MODE_ENUM trimble_base_mode();
QZ_INT32 qz_gnss_set_uelemask_trimble(std::uint8_t elevation);
QZ_INT32 qz_gnss_set_updopmask_trimble(std::uint8_t pdop);
QZ_INT32 trimble_set_disable_gpssv(std::uint32_t mask);
QZ_INT32 trimble_set_disable_glnssv(std::uint32_t mask);
QZ_INT32 trimble_set_disable_bdssv(std::uint64_t mask);
QZ_INT32 trimble_set_disable_galileosv(std::uint64_t mask);
QZ_INT32 trimble_set_disable_qzsssv(std::uint32_t mask);
QZ_INT32 trimble_set_disable_irnsssv(std::uint32_t mask);
QZ_INT32 trimble_set_disable_sbas_L1L5(QZ_BOOL sbasl1, QZ_BOOL sbasl5);
QZ_INT32 trimble_set_disable_sbassv(QZ_BOOL sbas_l1, QZ_BOOL sbas_l5, std::uint64_t sbas_mask);
// All seven records are sent; the setting is kept only when every one was written.
QZ_INT32 qz_gnss_set_satellite_able_trimble(const GNSS_SATELLITE_ABLE_STRUCT* able);
QZ_INT32 qz_gnss_set_signal_tracking_trimble(const GNSS_SIGNAL_TRACKING_STRUCT* track);
QZ_INT32 trimble_set_ppsenable(std::uint8_t state);
QZ_INT32 qz_gnss_set_1ppsctrl_trimble(std::uint8_t state);
QZ_INT32 qz_gnss_set_RTX_trimble(std::uint8_t state);
QZ_INT32 trimble_set_motion_kinematic();

}  // namespace qz::gnss
