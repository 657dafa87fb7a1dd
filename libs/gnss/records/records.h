// What the receiver drivers decode. The records are also sent on to other processes byte for
// byte, so their layouts are fixed and their padding is named and zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::gnss {

enum POS_TYPE : std::uint32_t {
  POS_TYPE_START = 0,
  POS_TYPE_UNKNOW = 0,  // no solution
  POS_TYPE_RIGHT = 1,   // known, fixed position
  POS_TYPE_BASE_WRONG = 2,
  POS_TYPE_SEARCHSAT = 3,
  POS_TYPE_SINGLE = 4,
  POS_TYPE_RTD = 5,  // pseudorange differential
  POS_TYPE_FLOAT = 6,
  POS_TYPE_WASS = 7,  // SBAS
  POS_TYPE_WIDE = 8,
  POS_TYPE_COS = 9,
  POS_TYPE_DIF = 10,
  POS_TYPE_FIX = 11,
  Pos_Type_PPPConverging = 12,
  Pos_Type_PPP = 13,
  POS_TYPE_END = 14,
};

enum GALAXY_TYPE : std::uint32_t {
  GALAXY_GPS = 0,
  GALAXY_GLO = 1,
  GALAXY_BDS = 2,
  GALAXY_SBAS = 3,
  GALAXY_GALILEO = 4,
  GALAXY_QZSS = 5,
  GALAXY_IRNSS = 6,
};

// The position solution. From p_sol_stat on, the fields are as the receiver reports them.
struct DAT_STRUCT_BLH {
  double b{};  // latitude, radians
  double l{};  // longitude, radians
  double h{};  // ellipsoidal height, metres
  POS_TYPE st{};
  std::uint32_t week{};
  double second_of_week{};
  std::uint32_t p_sol_stat{};
  std::uint32_t pos_type{};
  double lat{};  // degrees
  double lon{};
  double hgt{};  // above mean sea level, metres
  float undulation{};
  std::uint32_t datum_id{};
  float lat_dev{};  // metres
  float lon_dev{};
  float hgt_dev{};
  float diff_age{};  // seconds
  float sol_age{};
  std::uint8_t SVs{};      // tracked
  std::uint8_t solnSVs{};  // used
  std::uint8_t reserved[2]{};
};
static_assert(sizeof(DAT_STRUCT_BLH) == 104);
static_assert(offsetof(DAT_STRUCT_BLH, lat) == 48);
static_assert(offsetof(DAT_STRUCT_BLH, SVs) == 100);

struct DAT_STRUCT_TIME {
  std::uint32_t week{};
  std::uint32_t sec{};  // milliseconds of week
};
static_assert(sizeof(DAT_STRUCT_TIME) == 8);

struct DAT_STRUCT_DOP {
  float pdop{};
  float hdop{};
  float vdop{};
  float tdop{};
};
static_assert(sizeof(DAT_STRUCT_DOP) == 16);

// The reference station, ECEF metres.
struct DAT_STRUCT_BASE_POSITION {
  double x{};
  double y{};
  double z{};
};
static_assert(sizeof(DAT_STRUCT_BASE_POSITION) == 24);

// Precision, metres.
struct DAT_STRUCT_PRE {
  double vpre{};
  double hpre{};
  double rms{};
  double xpre{};  // north
  double ypre{};  // east
};
static_assert(sizeof(DAT_STRUCT_PRE) == 40);

struct DAT_STRUCT_VEL {
  std::uint32_t v_sol_stat{};
  std::uint32_t vel_type{};
  float latency{};  // seconds
  float age{};
  double hor_spd{};   // m/s
  double trk_gnd{};   // degrees
  double vert_spd{};  // m/s, up
};
static_assert(sizeof(DAT_STRUCT_VEL) == 40);

struct DAT_STRUCT_POSINFO {
  DAT_STRUCT_BLH blh{};
  DAT_STRUCT_TIME time{};
  DAT_STRUCT_PRE pre{};
  std::int32_t lag{};  // differential age, whole seconds
  std::uint8_t reserved[4]{};
  DAT_STRUCT_VEL vel{};
};
static_assert(sizeof(DAT_STRUCT_POSINFO) == 200);
static_assert(offsetof(DAT_STRUCT_POSINFO, vel) == 160);

// ECEF position (m) and velocity (m/s) with their standard deviations.
struct DAT_STRUCT_XYZ_INFO {
  double P_X{};
  double P_Y{};
  double P_Z{};
  float P_X_dev{};
  float P_Y_dev{};
  float P_Z_dev{};
  std::uint8_t reserved0[4]{};
  double V_X{};
  double V_Y{};
  double V_Z{};
  float V_X_dev{};
  float V_Y_dev{};
  float V_Z_dev{};
  std::uint8_t reserved1[4]{};
};
static_assert(sizeof(DAT_STRUCT_XYZ_INFO) == 80);
static_assert(offsetof(DAT_STRUCT_XYZ_INFO, V_X) == 40);

// The whole solution in one record.
struct DAT_STRUCT_SOL {
  std::int32_t week{};
  std::uint8_t reserved0[4]{};
  double sow{};
  std::int32_t m_nPosType{};  // on the GGA scale
  std::int32_t m_nSolStat{};
  double m_fLat{};  // radians
  double m_fLon{};
  double m_fHgt{};    // ellipsoidal, metres
  float m_fUndult{};  // 0 where m_fHgt already includes it
  std::int32_t m_nDatmId{};
  float m_fSigLat{};
  float m_fSigLon{};
  float m_fSigHgt{};
  std::int32_t m_nRefId{};
  float m_fDiffAge{};
  float m_fSolAge{};
  std::int32_t m_nSats{};    // tracked
  std::int32_t m_nL1Sats{};  // used
  std::int32_t m_nL1Abv{};
  std::int32_t m_nL2Abv{};
  std::uint8_t m_cExtSolStat{};
  std::uint8_t m_cGaBdSigMask{};
  std::uint8_t m_cGpsGloSigMask{};
  std::uint8_t reserved1{};
  float m_fHdop{};
  float m_fVdop{};
  float m_fPosRms{};
  std::uint32_t m_nRefStat{};
  std::uint8_t reserved2[4]{};
  double m_fRefX{};  // the reference station, ECEF metres
  double m_fRefY{};
  double m_fRefZ{};
  std::uint32_t m_nRefSvh{};
  std::uint32_t m_nDiffType{};
  float m_fCutOff{};  // degrees
  float m_fPdop{};
  float m_fTdop{};
  float m_fGdop{};
};
static_assert(sizeof(DAT_STRUCT_SOL) == 168);
static_assert(offsetof(DAT_STRUCT_SOL, m_fHdop) == 100);
static_assert(offsetof(DAT_STRUCT_SOL, m_fRefX) == 120);

struct SV_INFO {
  std::uint8_t prn{};
  std::uint8_t reserved0[3]{};
  GALAXY_TYPE type{};
  std::uint32_t elevation{};  // degrees
  std::uint16_t azimuth{};    // degrees
  std::uint8_t reserved1[2]{};
  float L1{};  // C/N0 of each signal in dB-Hz, 0 when not tracked
  float L2{};
  float L5{};
  float B1C{};
  float B2A{};
  std::int32_t use{};  // 1 when used in the solution
  std::int32_t commonVisit{};
};
static_assert(sizeof(SV_INFO) == 44);
static_assert(offsetof(SV_INFO, L1) == 16);
static_assert(offsetof(SV_INFO, use) == 36);

inline constexpr std::size_t kMaxTrackedSatellites = 64;

// As many entries are filled as the counts add up to; the rest are zero.
struct DAT_STRUCT_SV_TRACK {
  std::uint32_t gps_num{};
  std::uint32_t glo_num{};
  std::uint32_t bds_num{};
  std::uint32_t sbas_num{};
  std::uint32_t galileo_num{};
  std::uint32_t qzss_num{};
  std::uint32_t irnss_num{};
  SV_INFO sv_info[kMaxTrackedSatellites]{};
};
static_assert(sizeof(DAT_STRUCT_SV_TRACK) == 2844);

// Of the baseline between two antennas.
struct DAT_STRUCT_HEADING_INFO {
  float heading{};
  float pitch{};
};
static_assert(sizeof(DAT_STRUCT_HEADING_INFO) == 8);

// North, east and up, m/s.
struct DAT_STRUCT_VELOCITY_INFO {
  float velocityn{};
  float velocitye{};
  float velocityu{};
};
static_assert(sizeof(DAT_STRUCT_VELOCITY_INFO) == 12);

// North, east and up, metres.
struct DAT_STRUCT_SIGMA_INFO {
  float sigman{};
  float sigmae{};
  float sigmau{};
};
static_assert(sizeof(DAT_STRUCT_SIGMA_INFO) == 12);

// The ECEF covariance of the position.
struct DAT_STRUCT_VCV {
  float rms{};
  float xx{};
  float xy{};
  float xz{};
  float yy{};
  float yz{};
  float zz{};
  float varience{};  // unit variance
  std::uint16_t epochnum{};
  std::uint8_t reserved[2]{};
};
static_assert(sizeof(DAT_STRUCT_VCV) == 36);

}  // namespace qz::gnss
