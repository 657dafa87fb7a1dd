// What the V318 and V318R drivers keep, and the table of their differences.
#pragma once

#include <array>
#include <cstdint>

#include "libs/gnss/core/publishers.h"
#include "libs/gnss/core/splitter.h"
#include "libs/gnss/core/types.h"
#include "libs/gnss/drivers/unicore_common/decoding.h"

namespace qz::gnss::v318 {

struct Variant {
  const char* band_format;  // asks the port for a rate
  const char* band_reply;   // the board's acknowledgement
  const char* main_port;    // named after "log" for position, DOP, station, version and NMEA
  const char* obs_port;     // for observations and satellites
  std::array<const char*, 4> ephemerides;
  bool bd2_ephemeris;  // DAT_ID_EPH2 is served
  bool ecef;           // DAT_ID_XYZ is served
  const char* pldx_port;
  bool pldxeph_once;  // a once request of pldxeph is its own text
  const char* rtcm_port;
  const char* msm_on;  // every %s the RTCM port
  const char* msm_off;
  const char* diffeph_on;
  const char* diffeph_off;
  const char* glonass_on;
  const char* glonass_off;
  const char* galileo_on;
  const char* galileo_off;
  const char* base_format;
  const char* rover;
  const char* rtk_timeout;
  bool work_mode;                     // "cfgrtk" fix and position mode at start-up
  bool pps;                           // the PPS switch sends a command
  std::array<const char*, 3> resets;  // software, clean configuration, clean ephemerides
  bool hot_start;                     // the start-up clears the ephemerides
  // Decoding.
  std::array<std::pair<std::uint32_t, int>, 6> bds_signals;
  bool glonass_by_slot;  // satellite lists number GLONASS 38 to 61 and report the slot
  bool bds_b1c_b2a;
  std::uint8_t selector;  // of the splitter pair
};

enum Table {
  kGpsL1,
  kGpsL2,
  kGpsL5,
  kGloL1,
  kGloL2,
  kBdsB1,
  kBdsB2,
  kBdsB3,
  kBdsB1c,
  kBdsB2a,
  kSbasL1,
  kSbasL5,
  kGalE1,
  kGalE5a,
  kGalE5b,
  kTables,
  kNoTable = -1,
};

struct State {
  int fd_cmd = -1;
  int fd_dat = -1;
  int fd_dif = -1;
  bool is_base = false;
  std::array<std::array<float, 64>, kTables> cn0{};
  DAT_STRUCT_DOP dop{};
  std::uint32_t used_satellites = 0;  // marked used in the last list
  unicore::UsedTable used{};
  GNSS_BOARD_VER_STRUCT version{};
  bool version_known = false;
  SvListAssembler satellites;
  std::uint32_t pldxobs_div = 1000;
};

extern const Variant kV318;
extern const Variant kV318R;
State& state_of(const Variant& variant);

// Commands the decoders send.
QZ_INT32 set_psrdopb(const Variant& variant, DAT_FRQ rate);
QZ_INT32 set_nmea(const Variant& variant, DAT_FRQ rate, DAT_ID id);
QZ_INT32 set_versionb(const Variant& variant, DAT_FRQ rate);

PRC_RSLT prc_binary(const Variant& variant, FrameInput& input);
void set_pldxobs_div(State& state, DAT_FRQ rate);

}  // namespace qz::gnss::v318
