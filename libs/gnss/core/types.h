// The GNSS library's vocabulary: its scalar names, the identifiers of what it outputs and at what
// rate, and the records a host passes in and a driver receives.
#pragma once

#include <cstdint>

#include "libs/gnss/records/records.h"

namespace qz::gnss {

using QZ_INT8 = char;
using QZ_UINT8 = std::uint8_t;
using QZ_INT16 = std::int16_t;
using QZ_UINT16 = std::uint16_t;
using QZ_INT32 = std::int32_t;
using QZ_UINT32 = std::uint32_t;
using QZ_UINT64 = std::uint64_t;
using QZ_FLOAT = float;
using QZ_DOUBLE = double;
using QZ_BOOL = std::int32_t;

enum OEM_TYPE : std::uint32_t {
  OEM_TYPE_START = 0,
  OEM_TYPE_TRIMBLE = 1,
  OEM_TYPE_NOVATEL = 2,
  OEM_TYPE_TRIUNICORE = 3,
  OEM_TYPE_UNICORE = 4,
  OEM_TYPE_ZARPO = 5,
  OEM_TYPE_HEMISPHERE = 6,
  OEM_TYPE_SEPTENTRIO = 7,
  OEM_TYPE_END = 8,
};

// Values 25 to 27 and 29 to 33 are other boards of the maker; they select nothing here.
enum gnss_board_type_e : std::uint32_t {
  GNSS_BOARD_TYPE__START = 0,
  GNSS_BOARD_TYPE__UB280 = 1,
  GNSS_BOARD_TYPE__UB351 = 2,
  GNSS_BOARD_TYPE__UB352 = 3,
  GNSS_BOARD_TYPE__UB370 = 4,
  GNSS_BOARD_TYPE__UB380 = 5,
  GNSS_BOARD_TYPE__UB482 = 6,
  GNSS_BOARD_TYPE__UM482 = 7,
  GNSS_BOARD_TYPE__UB4B0 = 8,
  GNSS_BOARD_TYPE__UB4B0MINI = 9,
  GNSS_BOARD_TYPE__UM4B0 = 10,
  GNSS_BOARD_TYPE__BD930 = 11,
  GNSS_BOARD_TYPE__BD970 = 12,
  GNSS_BOARD_TYPE__BD982 = 13,
  GNSS_BOARD_TYPE__BD930P = 14,
  GNSS_BOARD_TYPE__BD940 = 15,
  GNSS_BOARD_TYPE__BD990 = 16,
  GNSS_BOARD_TYPE__BD992 = 17,
  GNSS_BOARD_TYPE__OEM615 = 18,
  GNSS_BOARD_TYPE__OEM617 = 19,
  GNSS_BOARD_TYPE__OEM628 = 20,
  GNSS_BOARD_TYPE__OEM628E = 21,
  GNSS_BOARD_TYPE__OEM719 = 22,
  GNSS_BOARD_TYPE__OEM729 = 23,
  GNSS_BOARD_TYPE__OEM718D = 24,
  GNSS_BOARD_TYPE__V318 = 28,
  GNSS_BOARD_TYPE__MB2 = 34,
  GNSS_BOARD_TYPE__UBLOX = 35,
  GNSS_BOARD_TYPE__V318R = 36,
  GNSS_BOARD_TYPE__UM980 = 37,
  GNSS_BOARD_TYPE__SEPT_X5 = 38,
  GNSS_BOARD_TYPE__END = 39,
};

enum DAT_ID : std::uint32_t {
  DAT_ID_START,
  DAT_ID_AUTO_DIFF,
  DAT_ID_CMR,
  DAT_ID_CMR2,
  DAT_ID_SCMR,
  DAT_ID_RTCM,
  DAT_ID_RTCMV3,
  DAT_ID_RTCMV32,
  DAT_ID_RTCMV3X,
  DAT_ID_RTD,
  DAT_ID_RTCA,
  DAT_ID_NOVATELX,
  DAT_ID_RAW,
  DAT_ID_EPH,
  DAT_ID_GGA,
  DAT_ID_GSV,
  DAT_ID_BLH,
  DAT_ID_TIME,
  DAT_ID_DOP,
  DAT_ID_SV_TRACK,
  DAT_ID_BASE_POSITION,
  DAT_ID_VOLT,
  DAT_ID_PRE,
  DAT_ID_POSINFO,
  DAT_ID_GSENSOR,
  DAT_ID_RAW2,
  DAT_ID_EPH2,
  DAT_ID_GSA,
  DAT_ID_GST,
  DAT_ID_RMC,
  DAT_ID_GLL,
  DAT_ID_VTG,
  DAT_ID_ZDA,
  DAT_ID_GRS,
  DAT_ID_PJK,
  DAT_ID_PJT,
  DAT_ID_MAGNETOMETER,
  DAT_ID_ADV,
  DAT_ID_GBS,
  DAT_ID_HDT,
  DAT_ID_AVR,
  DAT_ID_BPQ,
  DAT_ID_GGK,
  DAT_ID_VGK,
  DAT_ID_VHD,
  DAT_ID_ROT,
  DAT_ID_GSENSOR_ORG_NO_QZP,
  DAT_ID_QZPPP,
  DAT_ID_PTU,
  DAT_ID_TILT_PROGRESS,
  DAT_ID_CALI_SAMPLE,
  DAT_ID_RTK,
  DAT_ID_RADIO,
  DAT_ID_GSM,
  DAT_ID_WIFI,
  DAT_ID_BT,
  DAT_ID_GNS,
  DAT_ID_ALM,
  DAT_ID_RMB,
  DAT_ID_RRE,
  DAT_ID_CLOUD_HEARTBEAT,
  DAT_ID_CLOUD_POSINFO,
  DAT_ID_PLD,
  DAT_ID_RPI,
  DAT_ID_DIFFEPH,
  DAT_ID_POSVCV,
  DAT_ID_STATIC_RECORD,
  DAT_ID_VELOCITY,
  DAT_ID_SIGMA,
  DAT_ID_XYZ,
  DAT_ID_TILT_MEASURE,
  DAT_ID_HEADING,
  DAT_ID_GPPOS,
  DAT_ID_PLDX,
  DAT_ID_PLDXOBS,
  DAT_ID_PLDXEPH,
  DAT_ID_PLDXSOL,
  DAT_ID_RETRNS_DIFF,
  DAT_ID_RAW_CMP,
  DAT_ID_SOL,
  DAT_ID_RAW_IMU,
  DAT_ID_VEL,
  DAT_ID_END,
};
static_assert(DAT_ID_GGA == 14 && DAT_ID_BLH == 16 && DAT_ID_SV_TRACK == 19);
static_assert(DAT_ID_POSINFO == 23 && DAT_ID_DIFFEPH == 64 && DAT_ID_XYZ == 69);
static_assert(DAT_ID_VEL == 81 && DAT_ID_END == 82);

inline constexpr std::uint32_t kDatIdCount = DAT_ID_END;

enum DAT_FRQ : std::uint32_t {
  DAT_FRQ_START,
  DAT_FRQ_OFF,
  DAT_FRQ_ONCE,
  DAT_FRQ_AUTO,  // on change
  DAT_FRQ_50HZ,
  DAT_FRQ_20HZ,
  DAT_FRQ_10HZ,
  DAT_FRQ_5HZ,
  DAT_FRQ_2HZ,
  DAT_FRQ_1HZ,
  DAT_FRQ_2S,
  DAT_FRQ_5S,
  DAT_FRQ_10S,
  DAT_FRQ_15S,
  DAT_FRQ_30S,
  DAT_FRQ_1M,
  DAT_FRQ_2M,
  DAT_FRQ_5M,
  DAT_FRQ_10M,
  DAT_FRQ_15M,
  DAT_FRQ_30M,
  DAT_FRQ_60M,
  DAT_FRQ_END,
};

enum GNSS_RESET_TYPE : std::uint32_t {
  GNSS_RESET_TYPE_START,
  GNSS_RESET_TYPE_POWER_ON,
  GNSS_RESET_TYPE_POWER_OFF,
  GNSS_RESET_TYPE_HARDWARE,
  GNSS_RESET_TYPE_SOFTWARE,
  GNSS_RESET_TYPE_CLEANCONFIG,
  GNSS_RESET_TYPE_CLEANEPH,
  GNSS_RESET_TYPE_END,
};

enum GNSS_INIT_STATUS : std::uint32_t { GNSS_INIT_START, GNSS_INIT_ING, GNSS_INIT_FINISHED };

enum NMEA_TYPE_ENUM : std::uint32_t { NMEA_TYPE_GN, NMEA_TYPE_GP };

enum GNSS_BASE_MODE_ENUM : std::uint32_t {
  GNSS_BASE_MODE__START,
  GNSS_BASE_MODE__NONE,  // rover
  GNSS_BASE_MODE__AUTO,
  GNSS_BASE_MODE__MANUAL,
  GNSS_BASE_MODE__HIGH_AUTO,
  GNSS_BASE_MODE__END,
};

// The drivers own the transitions.
enum CLEAN_EPH_STATUS : std::uint32_t {
  CLEAN_EPH_STATUS_DEFAULT,
  CLEAN_EPH_STATUS_START,  // a clear was asked for
  CLEAN_EPH_STATUS_ING,    // the clear is under way
};

// The receiver's wiring. An empty text means "not used".
struct GNSS_BOARD_PORT_INFO {
  char powerpinpath[64];  // "1" switches the receiver on, "0" off
  char resetpinpath[64];
  char port_dat_path[64];
  char port_dat_name[16];  // the receiver's own name for that port, such as "com1"
  char port_cmd_path[64];
  char port_cmd_name[16];
  char port_recvdiff_path[64];  // through which corrections are written to the receiver
  char port_recvdiff_name[16];
};

// Returns 0 when the record was taken. The record is valid only during the call.
using device_pub_dat_fn = QZ_INT32 (*)(DAT_ID datid, const void* data, QZ_INT32 length);

struct GNSS_BASIC_INIT_INFO {
  OEM_TYPE oemtype;
  gnss_board_type_e boardtype;
  GNSS_BOARD_PORT_INFO portinfo;
  device_pub_dat_fn device_pub_dat;
};

struct GNSS_SUB_DAT_INFO {
  DAT_ID datid;
  DAT_FRQ datfrq;
  QZ_UINT32 datmask;  // passed through to the driver
  QZ_BOOL datstatus;  // filled only by drivers that report it
  NMEA_TYPE_ENUM nmea_type_enum;
};

struct GNSS_SATELLITE_ABLE_STRUCT {
  QZ_UINT32 gps;
  QZ_UINT32 glonass;
  QZ_UINT64 bd;
  QZ_UINT64 sbas;
  QZ_UINT64 galileo;
  QZ_UINT32 gpsl2c;
  QZ_UINT32 e5ab;
  QZ_UINT32 qzss;
  QZ_UINT32 irnss;
};

struct GNSS_BASE_SET_STRUCT {
  QZ_DOUBLE b;  // radians
  QZ_DOUBLE l;
  QZ_DOUBLE h;  // metres
  GNSS_BASE_MODE_ENUM mode;
  QZ_UINT16 base_id;
};

struct GNSS_SIGNAL_TRACKING_STRUCT {
  QZ_BOOL gpsl1, gpsl2, gpsl2e, gpsl2c, gpsl5, sbal1, sbal5, glol1, glol1p, glol2, glol2p, glol3,
      gale1, gale5a, gale5b, gale5c, gale6, bdsb1, bdsb1c, bdsb2, bdsb2a, bdsb2b, bdsb3, qzsl1,
      qzsl1sa, qzsl2c, qzsl5, qzslex, irnssl5, gpsl2eoption, gpsl2coption, gpsl5option,
      glol2poption, glol3option;
};
static_assert(sizeof(GNSS_SIGNAL_TRACKING_STRUCT) == 34 * 4);

struct GNSS_X5_TRACKING_STRUCT {
  QZ_BOOL x5_tracking_GPSL1CA, x5_tracking_GPSL1PY, x5_tracking_GPSL2PY, x5_tracking_GPSL2C,
      x5_tracking_GPSL5, x5_tracking_GLOL1CA, x5_tracking_GLOL2P, x5_tracking_GLOL2CA,
      x5_tracking_GLOL3, x5_tracking_GALL1BC, x5_tracking_GALE5a, x5_tracking_GALE5b,
      x5_tracking_GALE5, x5_tracking_GEOL1, x5_tracking_GEOL5, x5_tracking_BDSB1I,
      x5_tracking_BDSB2I, x5_tracking_BDSB3I, x5_tracking_BDSB1C, x5_tracking_BDSB2a,
      x5_tracking_QZSL1CA, x5_tracking_QZSL2C, x5_tracking_QZSL5;
  QZ_BOOL wbim;
};

struct GNSS_BOARD_VER_STRUCT {
  char gnss_hard_version[64];
  char gnss_cord_version[64];
  char gnss_sn[64];
};

struct AUTO_DIFF_DATA_STRUCT {
  DAT_ID dat_id;  // the correction format
  char gnss_hard_version[10];
};

struct GNSS_STATUS_INFO {
  GNSS_INIT_STATUS initstatus;
  POS_TYPE postype;
  AUTO_DIFF_DATA_STRUCT autodiff;
};

// The settings that a driver accepted, so that it can apply them again after a reset.
struct GNSS_SET_PARAM_INFO {
  QZ_UINT8 elemask;
  QZ_UINT8 pdopmask;
  QZ_UINT8 pps_state;
  QZ_BOOL b1cb2a_enable;
  QZ_UINT8 rtx_enable;
  GNSS_BASIC_INIT_INFO init_info;
  GNSS_BASE_SET_STRUCT base_para;
  GNSS_SATELLITE_ABLE_STRUCT satable;
  GNSS_SIGNAL_TRACKING_STRUCT sigtrack;
  GNSS_SUB_DAT_INFO subdatinfo[kDatIdCount];  // by DAT_ID
  QZ_UINT32 rtk_timeout;
};

// A brand driver's operations. An empty optional slot makes the library's operation fail.
struct GNSS_INTERFACE_STRUCT {
  QZ_INT32 (*qz_gnss_init)(GNSS_BASIC_INIT_INFO*);
  QZ_INT32 (*qz_gnss_reset)(GNSS_RESET_TYPE);
  QZ_INT32 (*qz_gnss_set_subdat_log)(GNSS_SUB_DAT_INFO*);
  QZ_INT32 (*qz_gnss_set_uelemask)(QZ_UINT8 degrees);
  QZ_INT32 (*qz_gnss_set_updopmask)(QZ_UINT8);
  QZ_INT32 (*qz_gnss_set_1ppsctrl)(QZ_UINT8 enable);
  QZ_INT32 (*qz_gnss_set_satellite_able)(GNSS_SATELLITE_ABLE_STRUCT*);
  QZ_INT32 (*qz_gnss_set_signal_tracking)(GNSS_SIGNAL_TRACKING_STRUCT*);
  QZ_INT32 (*qz_gnss_set_base_station)(GNSS_BASE_SET_STRUCT*);
  QZ_INT32 (*qz_gnss_set_rover_station)();
  QZ_INT32 (*qz_gnss_pub_diffdata)(QZ_INT8* data, QZ_INT32 length);
  QZ_INT32 (*qz_gnss_pub_diffdata_new)(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length);
  QZ_INT32 (*qz_gnss_get_version)(GNSS_BOARD_VER_STRUCT*);
  QZ_INT32 (*qz_gnss_set_rtx)(QZ_UINT8 enable);
  QZ_INT32 (*qz_gnss_set_rtcmb1cb2a_able)(QZ_BOOL enable);
  QZ_INT32 (*qz_gnss_set_all_param)(GNSS_SET_PARAM_INFO*);
  QZ_INT32 (*qz_gnss_set_cleaneph_status)(QZ_UINT32 status);
  QZ_INT32 (*qz_gnss_get_cleaneph_status)();
  QZ_INT32 (*qz_gnss_set_rtk_timeout)(QZ_UINT32);
  QZ_INT32 (*qz_gnss_set_wide_fix)(QZ_BOOL enable);
  QZ_INT32 (*qz_gnss_get_tracking_param)(GNSS_X5_TRACKING_STRUCT*);
  QZ_INT32 (*qz_gnss_set_tracking_param)(GNSS_X5_TRACKING_STRUCT*);
};

inline constexpr std::uint32_t kDispatchBytes = 6144;

// A byte stream handed to the host: corrections, raw logs, NMEA sentences with a number.
struct GNSS_DISPATCH_STR {
  QZ_UINT32 cnt;
  QZ_UINT8 dat[kDispatchBytes];
  QZ_BOOL div_flag;
  QZ_INT16 index;
};
static_assert(sizeof(GNSS_DISPATCH_STR) == 6156);

}  // namespace qz::gnss
