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

// The message ids of the logs framed with the 28-byte header (GLOEPHEMERISB and GLNSEPHEMB share
// one id).
enum OEM_LOG_ID : std::uint32_t {
  GPSEPHEMB = 7,
  RAWEPHEMB = 41,
  RAWSBASFRAMEB = 973,
  BDSEPHEMERISBN = 1583,
  BDSEPHEMERISB = 1696,
  GLOEPHEMERISB = 723,
  BESTPOSB = 42,
  BESTVELB = 99,
  RANGEB = 43,
  SATVISB = 48,
  RANGECMPB = 140,
  REFSTATIONB = 175,
  PSRDOPB = 174,
  RTKDOPB = 952,
  GLNSEPHEMB = 723,
  BD2EPHEMB = 1047,
  GALILEOEPHEMB = 1122,
  TRACKSTAT = 83,
  SATVIS2 = 1043,
  VERSIONB = 37,
  BESTSATS = 1194,
  BESTXYZB = 241,
  HEADINGB = 971,
  CMRDESCB = 310,
  CMRGLOOBSB = 882,
  CMROBSB = 103,
  CMRPLUSB = 717,
  CMRREFB = 105,
  RTCA1B = 10,
  RTCAEPHEMB = 347,
  RTCAOBSB = 6,
  RTCAOBS2B = 805,
  RTCAOBS3B = 1340,
  RTCAREFB = 11,
  RTCAREFEXTB = 1049,
  NOVATELXOBSB = 1618,
  NOVATELXREFB = 1620,
  PLDXOBS = 40001,
  PLDXEPH = 40002,
  PLDXSOL = 40003,
  RTCM1B = 107,
  RTCM3B = 117,
  RTCM9B = 275,
  RTCM15B = 307,
  RTCM16B = 129,
  RTCM16TB = 131,
  RTCM1819B = 260,
  RTCM1819B1 = 108,
  RTCM1819B2 = 109,
  RTCM2021B = 374,
  RTCM22B = 118,
  RTCM23B = 665,
  RTCM24B = 667,
  RTCM31B = 864,
  RTCM32B = 873,
  RTCM36B = 875,
  RTCM36TB = 877,
  RTCM59B = 116,
  RTCM59GLOB = 903,
  RTCMOMNL1B = 957,
  RTCM1001B = 772,
  RTCM1002B = 774,
  RTCM1003B = 776,
  RTCM1004B = 770,
  RTCM1005B = 765,
  RTCM1006B = 768,
  RTCM1007B = 852,
  RTCM1008B = 854,
  RTCM1009B = 885,
  RTCM1010B = 887,
  RTCM1011B = 889,
  RTCM1012B = 891,
  RTCM1019B = 893,
  RTCM1020B = 895,
  RTCM1033B = 1097,
  RTCM1071B = 1472,
  RTCM1072B = 1473,
  RTCM1073B = 1474,
  RTCM1074B = 1475,
  RTCM1075B = 1476,
  RTCM1076B = 1477,
  RTCM1077B = 1478,
  RTCM1081B = 1479,
  RTCM1082B = 1480,
  RTCM1083B = 1481,
  RTCM1084B = 1482,
  RTCM1085B = 1483,
  RTCM1086B = 1484,
  RTCM1087B = 1485,
  RTCM1091B = 1486,
  RTCM1092B = 1487,
  RTCM1093B = 1488,
  RTCM1094B = 1489,
  RTCM1095B = 1490,
  RTCM1096B = 1491,
  RTCM1097B = 1492,
  RTCM1111B = 1648,
  RTCM1112B = 1649,
  RTCM1113B = 1650,
  RTCM1114B = 1651,
  RTCM1115B = 1652,
  RTCM1116B = 1653,
  RTCM1117B = 1654,
  RTCM1121B = 1592,
  RTCM1122B = 1593,
  RTCM1123B = 1594,
  RTCM1124B = 1595,
  RTCM1125B = 1596,
  RTCM1126B = 1597,
  RTCM1127B = 1598,
};

// Where the two framings that begin 0xAA 0x44 keep their fields; read with explicit offsets. A
// frame is the header, the body and a 4-byte CRC that is read and not verified.
namespace n4_header {  // third sync byte 0xB5
inline constexpr std::size_t kLength = 24;
inline constexpr std::size_t kCpuIdle = 3, kMessageId = 4, kMessageLength = 6, kTimeRef = 8,
                             kTimeStatus = 9, kTimeWeek = 10, kTimeMsec = 12, kReserved = 16,
                             kVersion = 20, kLeapSec = 21, kDelayMs = 22;
}  // namespace n4_header
namespace binary_header {  // third sync byte 0x12
inline constexpr std::size_t kLength = 28;
inline constexpr std::size_t kHeaderLength = 3, kNumber = 4, kType = 6, kPortAddress = 7,
                             kBodyLength = 8, kSequence = 10, kIdle = 12, kGpsStat = 13,
                             kGpsWeek = 14, kMillisecs = 16, kStatus = 20, kCrc = 24, kVersion = 26;
}  // namespace binary_header

}  // namespace qz::gnss
