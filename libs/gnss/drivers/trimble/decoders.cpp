// The packets a Trimble receiver sends: GSOF solution records, raw observations, ephemeris replies
// and CMR corrections, and the splitter that finds them among NMEA and RTCM in the data stream.
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "libs/gnss/core/frame_check.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/publishers.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/core/split_rules.h"
#include "libs/gnss/drivers/trimble/trimble.h"

namespace qz::gnss {
namespace {

// A packet is start, status, type, length, the data, checksum and end.
constexpr std::uint32_t kPacketOverhead = 6;
// Offsets here count from the start byte of the whole packet, not from its data: the start,
// status, type and length bytes take 0 to 3.
constexpr std::uint32_t kDataStart = 4;
constexpr std::uint32_t kTrailer = 2;
// Tested against the status byte of GSOF packets: set means rover state, clear means base state.
constexpr std::uint8_t kRoverStatusBit = 0x08;

// A GSOF page: transmission number, page index, last page index, then records.
constexpr std::uint32_t kGsofTransmission = 4;
constexpr std::uint32_t kGsofPageIndex = 5;
constexpr std::uint32_t kGsofLastPage = 6;
constexpr std::uint32_t kGsofRecords = 7;
// 7 + 2 = 9 bytes, a page with no records. trimble_prc_gsof subtracts this from the packet length,
// so a shorter packet has to be refused first or the unsigned result would wrap.
constexpr std::uint32_t kGsofLeastPacket = kGsofRecords + kTrailer;
// Limit on the record bytes of all pages of one message together, page bytes and framing left out.
constexpr std::uint32_t kGsofBytes = 1000;
constexpr std::uint8_t kSigmaRecord = 12;
constexpr std::uint32_t kSigmaRecordBytes = 38;

constexpr std::uint32_t kSvDetailHeader = 3;
constexpr std::uint32_t kSvBlock = 10;
constexpr std::uint32_t kSvDetailBytes = 2048;
// 2048 / 10 = 204 whole blocks; the last 8 bytes of the buffer can't hold another.
constexpr std::uint32_t kMaxSvDetail = kSvDetailBytes / kSvBlock;
constexpr std::uint8_t kUsedInSolution = 0x40;
constexpr std::uint32_t kMaxElevation = 90;
constexpr std::uint32_t kSnrUnitsPerDbHz = 4;
constexpr std::uint32_t kMaxSvList = 64;

// Raw-data packets: the record type, the page byte and the epoch flags; the epoch's time of week
// in its first page; the velocity record's speeds and sigmas.
constexpr std::uint32_t kRawRecordType = 4;
constexpr std::uint32_t kRawPage = 5;
constexpr std::uint32_t kRawEpochFlags = 7;
constexpr std::uint32_t kRawTime = 11;
constexpr std::uint8_t kRawVelocity = 7;
constexpr std::uint8_t kRawObservations = 6;
constexpr std::uint32_t kVelocityNorth = 40;
constexpr std::uint32_t kSigmaNorth = 66;
// Raw speeds are signed integers in units of 1/2^21, so a raw 1048576 is 0.5.
constexpr double kVelocityScale = 2097152.0;  // 2^21
constexpr double kSigmaScale = 2048.0;
// The least packets that hold the fields read.
constexpr std::uint32_t kVelocityLeastPacket = kSigmaNorth + 6 + kTrailer;
// 11 + 4 + 2 = 17 bytes. Only the first page of an epoch has its time read, so later pages need no
// more than kPageLeastPacket, 7 + 1 + 2 = 10.
constexpr std::uint32_t kFirstPageLeastPacket = kRawTime + 4 + kTrailer;
constexpr std::uint32_t kPageLeastPacket = kRawEpochFlags + 1 + kTrailer;
constexpr std::uint32_t kRawLeastPacket = kRawRecordType + 1 + kTrailer;
// Up to 46 pages of at most 261 bytes make one epoch.
constexpr std::uint32_t kRawBytes = kMessageBytes;
constexpr std::uint32_t kMsPerMinute = 60000;

constexpr double kPi = 3.1415926535897932;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kWgs84A = 6378137.0;
constexpr double kWgs84E2 = 0.0066943799901413165;
// Bound used for latitude and longitude in radians and for height alike; a base counts as absent
// only when all three lie inside it.
constexpr double kNoBase = 1e-5;
constexpr std::uint32_t kDatumWgs84 = 61;
constexpr float kFixLatency = 0.05f;
constexpr float kRmsScale = 0.68f;

// The records seen in the GSOF message being decoded.
enum SeenRecord : std::uint32_t {
  kSeenLatLonHeight = 1,
  kSeenPositionTime = 2,
  kSeenSigma = 4,
  kSeenEcefPosition = 8,
  kSeenEcefDelta = 16,
};
// All three records have to arrive in one message before posinfo is published: 1 | 2 | 4 = 7.
constexpr std::uint32_t kPositionComplete = kSeenLatLonHeight | kSeenPositionTime | kSeenSigma;
constexpr std::uint32_t kBaseComplete = kSeenEcefPosition | kSeenEcefDelta;

// Record bytes of the pages collected so far, joined without their page bytes or framing, so a
// record split across two pages becomes whole again.
struct TRIMBLE_GSOF {
  std::uint32_t iLen = 0;
  std::uint32_t inTime = 0;  // pages before the last
  std::array<std::uint8_t, kGsofBytes> szBuf{};
  std::uint8_t transmission = 0;  // of the pages collected
};

struct TRIMBLE_ECEF_POS {
  double x = 0, y = 0, z = 0;
};

struct TRIMBLE_ECEF_DETAIL {
  double detail_x = 0, detail_y = 0, detail_z = 0;
};

// What has to outlive one packet. The msg bits, posinfo and the two ECEF triples belong to one
// GSOF message and are cleared at its end; svnum, postype, blh_info and vel_info carry over to
// later messages, and the raw and satellite buffers fill independently of them.
struct DecoderState {
  TRIMBLE_GSOF gsof;
  std::array<std::uint8_t, kSvDetailBytes> datapacket{};
  // Bytes filled in datapacket. When the last page is in, it must equal iNum * 10, so the two are
  // reset together.
  std::uint32_t datapacket_cur = 0;
  std::uint32_t iNum = 0;
  std::uint32_t msg = 0;
  DAT_STRUCT_POSINFO posinfo{};
  TRIMBLE_ECEF_POS ecef_pos;
  TRIMBLE_ECEF_DETAIL ecef_delta;
  POS_TYPE postype = POS_TYPE_UNKNOW;
  // Satellites accepted into the latest complete list, 0 before the first. It decides whether a
  // solution type is believed.
  std::uint32_t svnum = 0;
  // A template for position records: only solnSVs and the three deviations are stored here, and
  // prc_lat_lon_height fills the rest in a copy.
  DAT_STRUCT_BLH blh_info{};
  // Filled from two sides: raw velocity packets set the speeds and track, positions set latency,
  // age and status. It is published with each position, not when a velocity arrives.
  DAT_STRUCT_VEL vel_info{};
  std::array<std::uint8_t, kRawBytes> raw{};
  // Zero means the next observation page starts a new epoch.
  std::uint32_t raw_cnt = 0;
  std::uint8_t pagecount = 0;
};

// One state shared by all decoders here, built on first use, so every stream decoded through these
// functions feeds the same buffers.
DecoderState& decoder() {
  static DecoderState state;
  return state;
}

template <typename T>
T big_endian(const std::uint8_t* bytes) {
  using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>;
  Bits bits = 0;
  // Shifts the earlier bytes up and adds the next below them, whatever the byte order of the host:
  // 0x01, 0x02 gives 0x0102, or 258. bit_cast then reinterprets the bits, which also serves float
  // and double.
  for (std::size_t i = 0; i < sizeof(T); ++i) bits = static_cast<Bits>(bits << 8 | bytes[i]);
  return std::bit_cast<T>(bits);
}

// Big-endian fields of a packet; the caller has checked the bounds.
double device_swapbytes_db(const std::uint8_t* bytes) { return big_endian<double>(bytes); }
float device_swapbytes_f(const std::uint8_t* bytes) { return big_endian<float>(bytes); }
std::int32_t device_swapbytes_l(const std::uint8_t* bytes) {
  return big_endian<std::int32_t>(bytes);
}
std::uint16_t device_swapbytes_us(const std::uint8_t* bytes) {
  return big_endian<std::uint16_t>(bytes);
}

std::uint32_t u32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(device_swapbytes_l(bytes));
}

bool published(DAT_ID id, const void* record, std::uint32_t length) {
  if (publish(id, record, length) == 0) return true;
  GNSS_LOG(kLogError, "device_pub_dat err\n");
  return false;
}

// Only the low four bits choose the type, so 0x17 and 0x07 both give POS_TYPE_FIX.
POS_TYPE solution_type_of(std::uint8_t flags2) {
  switch (flags2 & 0x0F) {
    case 0:
    case 2:
      return POS_TYPE_SINGLE;
    case 1:
      return POS_TYPE_DIF;
    case 3:
      return POS_TYPE_FLOAT;
    case 4:
      return POS_TYPE_WASS;
    case 7:
      return POS_TYPE_FIX;
    case 15:
      return POS_TYPE_WIDE;
    default:
      return POS_TYPE_UNKNOW;
  }
}

// Reads time of week in milliseconds at 0, week at 4, satellites used at 6 and the solution flags
// at 8. It runs before the other records of its message, so the svnum it tests comes from an
// earlier message's satellite list.
QZ_INT32 prc_position_time(const std::uint8_t* data, std::uint32_t) {
  DecoderState& s = decoder();
  s.blh_info.solnSVs = data[6];
  POS_TYPE type = solution_type_of(data[8]);
  s.posinfo.time = {device_swapbytes_us(data + 4), u32(data)};
  s.msg |= kSeenPositionTime;
  // With three or fewer satellites listed, the type in the packet is overridden. With none at all,
  // the call to trimble_set_gsof_34 is repeated at each position time until a list has been
  // decoded.
  if (s.svnum <= 3) {
    type = POS_TYPE_SEARCHSAT;
    if (s.svnum == 0) trimble_set_gsof_34(DAT_FRQ_2S);
  }
  // Tested last so that it wins over both the packet's type and the satellite count.
  if (common_prc_get_rtk_status() == 0) type = POS_TYPE_UNKNOW;
  s.postype = type;
  const DAT_STRUCT_TIME time = s.posinfo.time;
  return published(DAT_ID_TIME, &time, sizeof time) ? 0 : -1;
}

// Takes latitude and longitude in radians and height as big-endian doubles. The record goes out
// with them unchanged in b, l and h, and with degrees in lat and lon. Type and time come from
// prc_position_time, which must have run first for this message.
QZ_INT32 prc_lat_lon_height(const std::uint8_t* data, std::uint32_t) {
  DecoderState& s = decoder();
  // Replaces the POS_TYPE_SEARCHSAT that prc_position_time may have set: no satellites gives
  // unknown, one to three stays searching.
  if (s.svnum == 0) s.postype = POS_TYPE_UNKNOW;
  // Working on a copy keeps this position's values out of the stored template. Cases below that
  // don't assign p_sol_stat keep the template's value.
  DAT_STRUCT_BLH blh = s.blh_info;
  blh.b = device_swapbytes_db(data);
  blh.l = device_swapbytes_db(data + 8);
  blh.h = device_swapbytes_db(data + 16);
  blh.st = s.postype;
  blh.week = s.posinfo.time.week;
  // Milliseconds to seconds: 345600500 becomes 345600.5.
  blh.second_of_week = s.posinfo.time.sec / 1000.0;
  blh.lat = blh.b / (kPi / 180.0);
  blh.lon = blh.l / (kPi / 180.0);
  blh.hgt = blh.h;
  blh.undulation = 0;
  blh.datum_id = kDatumWgs84;
  blh.diff_age = static_cast<float>(common_prc_get_lag());
  blh.SVs = static_cast<std::uint8_t>(s.svnum);
  switch (blh.st) {
    case POS_TYPE_SINGLE:
      blh.pos_type = 16;
      break;
    case POS_TYPE_FLOAT:
      blh.pos_type = 32;
      break;
    case POS_TYPE_WASS:
      blh.pos_type = 18;
      break;
    case POS_TYPE_FIX:
      blh.pos_type = 50;
      blh.p_sol_stat = 0;
      break;
    default:
      blh.pos_type = 0;
      blh.p_sol_stat = 2;
  }
  // The velocity record takes its status from this position, while its speeds stay those of the
  // last raw velocity packet.
  s.vel_info.latency = blh.st == POS_TYPE_FIX ? kFixLatency : 0.0f;
  s.vel_info.age = blh.diff_age;
  s.vel_info.vel_type = blh.pos_type;
  s.vel_info.v_sol_stat = blh.p_sol_stat;
  s.posinfo.blh.b = blh.b;
  s.posinfo.blh.l = blh.l;
  s.posinfo.blh.h = blh.h;
  s.posinfo.blh.st = blh.st;
  s.msg |= kSeenLatLonHeight;
  if (!published(DAT_ID_BLH, &blh, sizeof blh)) return -1;
  return published(DAT_ID_VEL, &s.vel_info, sizeof s.vel_info) ? 0 : -1;
}

// Only stores the rover's position; prc_gsof_message combines it with the delta after the walk, so
// the two records may come in either order.
QZ_INT32 prc_ecef_position(const std::uint8_t* data, std::uint32_t) {
  DecoderState& s = decoder();
  s.ecef_pos = {device_swapbytes_db(data), device_swapbytes_db(data + 8),
                device_swapbytes_db(data + 16)};
  s.msg |= kSeenEcefPosition;
  return 0;
}

QZ_INT32 prc_ecef_delta(const std::uint8_t* data, std::uint32_t) {
  DecoderState& s = decoder();
  s.ecef_delta = {device_swapbytes_db(data), device_swapbytes_db(data + 8),
                  device_swapbytes_db(data + 16)};
  s.msg |= kSeenEcefDelta;
  return 0;
}

QZ_INT32 prc_dops(const std::uint8_t* data, std::uint32_t) {
  const DAT_STRUCT_DOP dop{device_swapbytes_f(data), device_swapbytes_f(data + 4),
                           device_swapbytes_f(data + 8), device_swapbytes_f(data + 12)};
  return published(DAT_ID_DOP, &dop, sizeof dop) ? 0 : -1;
}

QZ_INT32 prc_position_vcv(const std::uint8_t* data, std::uint32_t) {
  DAT_STRUCT_VCV vcv{};
  // The pointers stand in the order of the floats on the wire, so reordering them would mix up the
  // matrix. Eight floats fill bytes 0 to 31 and the epoch number follows at 32.
  float* fields[] = {&vcv.rms, &vcv.xx, &vcv.xy, &vcv.xz, &vcv.yy, &vcv.yz, &vcv.zz, &vcv.varience};
  for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = device_swapbytes_f(data + 4 * i);
  vcv.epochnum = device_swapbytes_us(data + 32);
  return published(DAT_ID_POSVCV, &vcv, sizeof vcv) ? 0 : -1;
}

// The deviations of the position record: north, east and up of the message's own sigma record.
void take_sigmas(const std::uint8_t* data) {
  DAT_STRUCT_BLH& blh = decoder().blh_info;
  blh.lat_dev = device_swapbytes_f(data + 8);
  blh.lon_dev = device_swapbytes_f(data + 4);
  blh.hgt_dev = device_swapbytes_f(data + 16);
}

// North goes to the north fields and east to the east fields of the precision and of the position.
QZ_INT32 prc_sigma(const std::uint8_t* data, std::uint32_t) {
  DecoderState& s = decoder();
  const float east = device_swapbytes_f(data + 4);
  const float north = device_swapbytes_f(data + 8);
  const float up = device_swapbytes_f(data + 16);
  // East 3, north 4 and up 12 give a horizontal 5, a length of 13 and an rms of 0.68 * 13 = 8.84.
  const float hpre = std::hypot(east, north);
  const float rms = kRmsScale * std::hypot(hpre, up);
  const DAT_STRUCT_PRE pre{up, hpre, rms, north, east};
  take_sigmas(data);
  s.posinfo.pre = pre;
  s.msg |= kSeenSigma;
  return published(DAT_ID_PRE, &pre, sizeof pre) ? 0 : -1;
}

// Converts a geodetic base position, with angles in radians, to earth-centred x, y and z on the
// WGS 84 ellipsoid. Latitude 0, longitude 0 and height 100 give x = 6378237 and y = z = 0.
QZ_INT32 prc_received_base(const std::uint8_t* data, std::uint32_t) {
  const double lat = device_swapbytes_db(data + 11);
  const double lon = device_swapbytes_db(data + 19);
  const double height = device_swapbytes_db(data + 27);
  const auto near_zero = [](double v) { return v > -kNoBase && v < kNoBase; };
  // All three must be near zero to be refused: a base on the equator still passes if its longitude
  // or height is not.
  if (near_zero(lat) && near_zero(lon) && near_zero(height)) return -1;
  const double sin_lat = std::sin(lat);
  // Radius of curvature in the prime vertical at this latitude. It equals the semi-major axis at
  // the equator and grows towards the poles.
  const double n = kWgs84A / std::sqrt(1.0 - kWgs84E2 * sin_lat * sin_lat);
  const DAT_STRUCT_BASE_POSITION base{(n + height) * std::cos(lat) * std::cos(lon),
                                      (n + height) * std::cos(lat) * std::sin(lon),
                                      (n * (1.0 - kWgs84E2) + height) * sin_lat};
  published(DAT_ID_BASE_POSITION, &base, sizeof base);
  return 0;
}

// One constellation's table in the satellite list, in the order they are listed.
struct SvSystem {
  std::uint8_t system;  // as GSOF numbers it
  GALAXY_TYPE type;
  SvListAssembler::System list;
  // PRN that maps to slot 0; blocks with a lower one are dropped.
  std::uint8_t first_prn;
  // Must not exceed kMostSlots, the width of each table in publish_sv_detail.
  std::uint8_t slots;
  bool elevation_checked;
  std::uint32_t* (*in_use)(TRIMBLE_SAT_STATUS&);  // null: not kept
};

constexpr std::uint32_t kMostSlots = 63;
constexpr std::uint8_t kSbasSystem = 1;

// Row order is the order of listing and differs from the system numbers in the packets, so rows
// are found by comparing numbers, not by indexing.
constexpr SvSystem kSvSystems[] = {
    {0, GALAXY_GPS, SvListAssembler::kGps, 1, 32, false,
     [](TRIMBLE_SAT_STATUS& t) { return t.gps; }},
    {2, GALAXY_GLO, SvListAssembler::kGlonass, 1, 24, false,
     [](TRIMBLE_SAT_STATUS& t) { return t.glonass; }},
    {5, GALAXY_BDS, SvListAssembler::kBds, 1, 63, false,
     [](TRIMBLE_SAT_STATUS& t) { return t.beidou; }},
    {3, GALAXY_GALILEO, SvListAssembler::kGalileo, 1, 36, true,
     [](TRIMBLE_SAT_STATUS& t) { return t.galileo; }},
    {kSbasSystem, GALAXY_SBAS, SvListAssembler::kSbas, 120, 40, false, nullptr},
    {4, GALAXY_QZSS, SvListAssembler::kQzss, 193, 10, true,
     [](TRIMBLE_SAT_STATUS& t) { return t.qzss; }},
    {6, GALAXY_IRNSS, SvListAssembler::kIrnss, 1, 7, true,
     [](TRIMBLE_SAT_STATUS& t) { return t.irnss; }},
};

// Decodes the 10-byte block common to both satellite records. The type stays unset, because the
// system number in block[1] is left for the caller to map.
SV_INFO sv_of(const std::uint8_t* block) {
  SV_INFO sv{};
  sv.prn = block[0];
  sv.elevation = block[4];
  sv.azimuth = device_swapbytes_us(block + 5);
  // Integer division comes before the conversion, so quarters are dropped: a raw 163 gives 40, not
  // 40.75.
  sv.L1 = static_cast<float>(block[7] / kSnrUnitsPerDbHz);
  sv.L2 = static_cast<float>(block[8] / kSnrUnitsPerDbHz);
  sv.L5 = static_cast<float>(block[9] / kSnrUnitsPerDbHz);
  sv.use = (block[2] & kUsedInSolution) != 0;
  return sv;
}

void reset_sv_detail() {
  DecoderState& s = decoder();
  s.datapacket_cur = 0;
  s.iNum = 0;
}

// Files the collected blocks by constellation and slot and publishes the list.
QZ_INT32 publish_sv_detail() {
  DecoderState& s = decoder();
  // Starts empty on each call; a PRN of 0 marks a free slot in the listing pass below.
  std::array<std::array<SV_INFO, kMostSlots>, std::size(kSvSystems)> tables{};
  for (std::uint32_t i = 0; i < s.iNum; ++i) {
    const std::uint8_t* block = s.datapacket.data() + kSvBlock * i;
    for (std::size_t k = 0; k < std::size(kSvSystems); ++k) {
      const SvSystem& row = kSvSystems[k];
      // A different system moves on to the next row, while the breaks below give up on the block.
      // A system with no row matches nothing and is left out.
      if (block[1] != row.system) continue;
      SV_INFO sv = sv_of(block);
      if (sv.prn < row.first_prn) break;
      if (row.elevation_checked && sv.elevation > kMaxElevation) break;
      // SBAS PRN 133 lands in slot 13. Numbers past the range wrap, so GLONASS 25 shares slot 0
      // with 1, and the later block replaces the earlier.
      const std::uint32_t slot = static_cast<std::uint32_t>(sv.prn - row.first_prn) % row.slots;
      sv.type = row.type;
      // Under an SBAS-aided solution, a satellite with an L1 signal counts as used even when its
      // own flag is clear.
      if (row.system == kSbasSystem && s.postype == POS_TYPE_WASS && sv.L1 > 0) sv.use = 1;
      if (row.in_use != nullptr && sv.use) row.in_use(trimble_sat_status())[slot] = 1;
      tables[k][slot] = sv;
      break;
    }
  }
  SvListAssembler list;
  std::uint32_t listed = 0;
  std::uint32_t all = 0;
  for (std::size_t k = 0; k < std::size(kSvSystems); ++k) {
    for (std::uint32_t slot = 0; slot < kSvSystems[k].slots; ++slot) {
      // Counts only satellites the assembler accepts, so svnum can be lower than the number of
      // blocks received.
      if (tables[k][slot].prn != 0 && list.add(kSvSystems[k].list, tables[k][slot])) ++listed;
    }
    // Systems with no satellites are finished too, since the mask passed to publish_when_complete
    // covers every row.
    list.finish(kSvSystems[k].list, true);
    all |= SvListAssembler::bit(kSvSystems[k].list);
  }
  s.svnum = listed;
  // Done before publishing so that a failed publish can't leave old blocks in front of the next
  // list.
  reset_sv_detail();
  return list.publish_when_complete(all) < 0 ? -1 : 0;
}

// A walk step: the decoder of one (type, length) of record, any length when kAnyLength.
constexpr std::uint32_t kAnyLength = 0x100;
struct RecordDecoder {
  std::uint8_t type;
  std::uint32_t length;
  QZ_INT32 (*decode)(const std::uint8_t* data, std::uint32_t length);
};

constexpr std::uint8_t kPositionTimeRecord = 1;
// Type and length must both match, and a record of another length is skipped. The fixed-length
// decoders rely on this: they ignore their length argument and read at fixed offsets.
constexpr RecordDecoder kRecordDecoders[] = {
    {kPositionTimeRecord, 10, prc_position_time},
    {2, 24, prc_lat_lon_height},
    {3, 24, prc_ecef_position},
    {6, 24, prc_ecef_delta},
    {9, 16, prc_dops},
    {kSigmaRecord, kSigmaRecordBytes, prc_sigma},
    {35, 35, prc_received_base},
    {11, 34, prc_position_vcv},
    {48, kAnyLength, trimble_prc_gsof_MultiplesvDetailInfo},
};

const RecordDecoder* decoder_of(std::uint8_t type, std::uint32_t length) {
  for (const RecordDecoder& d : kRecordDecoders) {
    if (d.type == type && (d.length == kAnyLength || d.length == length)) return &d;
  }
  return nullptr;
}

// Decodes the assembled records, the position time or all the others; the result of the last
// decoder run, or `result` when none ran.
QZ_INT32 walk_records(const std::uint8_t* records, std::uint32_t size, bool position_time,
                      QZ_INT32 result) {
  // Each turn needs the two header bytes and the whole record inside the buffer; a record running
  // past the end stops the walk. A record of length 10 at offset 0 puts the next at 12.
  for (std::uint32_t at = 0; at + 2 <= size;) {
    const std::uint8_t type = records[at];
    const std::uint32_t length = records[at + 1];
    if (at + 2 + length > size) break;
    const RecordDecoder* d = decoder_of(type, length);
    // Equality of the two conditions picks one group per walk: with position_time true only type 1
    // runs, with false everything else.
    if (d != nullptr && (type == kPositionTimeRecord) == position_time) {
      result = d->decode(records + at + 2, length);
    }
    at += 2 + length;
  }
  return result;
}

// The record of the type with its length, or null.
const std::uint8_t* find_record(const std::uint8_t* records, std::uint32_t size, std::uint8_t type,
                                std::uint32_t length) {
  // Same bounds as walk_records. The first match wins, and the returned pointer leads to the data
  // after the two header bytes.
  for (std::uint32_t at = 0; at + 2 <= size && at + 2 + records[at + 1] <= size;
       at += 2 + records[at + 1]) {
    if (records[at] == type && records[at + 1] == length) return records + at + 2;
  }
  return nullptr;
}

// Runs once per complete message: deviations first, then the position time, then the other
// records, and last the two results that need several records. Each later step that runs replaces
// the result of the one before.
QZ_INT32 prc_gsof_message() {
  DecoderState& s = decoder();
  // A position carries the deviations of its own message, whichever record comes first, and none
  // (0) when its message has no sigma record: never those of an earlier message.
  if (const std::uint8_t* sigmas =
          find_record(s.gsof.szBuf.data(), s.gsof.iLen, kSigmaRecord, kSigmaRecordBytes)) {
    take_sigmas(sigmas);
  } else {
    s.blh_info.lat_dev = s.blh_info.lon_dev = s.blh_info.hgt_dev = 0;
  }
  // The position time goes first, so that a position carries the time of its own message.
  QZ_INT32 result = walk_records(s.gsof.szBuf.data(), s.gsof.iLen, true, 0);
  result = walk_records(s.gsof.szBuf.data(), s.gsof.iLen, false, result);
  // Cleared only after both walks, because the decoders read straight from this buffer.
  s.gsof = {};
  // A message with latitude and time but no sigma has bits 1 | 2 = 3, not 7, and publishes no
  // combined position.
  if ((s.msg & kPositionComplete) == kPositionComplete) {
    s.posinfo.lag = common_prc_get_lag();
    result = published(DAT_ID_POSINFO, &s.posinfo, sizeof s.posinfo) ? 0 : -1;
  }
  if ((s.msg & kBaseComplete) == kBaseComplete) {
    // The delta runs from base to rover, so subtracting it leaves the base: a rover x of 1000 with
    // a delta of 200 gives 800.
    const DAT_STRUCT_BASE_POSITION base{s.ecef_pos.x - s.ecef_delta.detail_x,
                                        s.ecef_pos.y - s.ecef_delta.detail_y,
                                        s.ecef_pos.z - s.ecef_delta.detail_z};
    result = published(DAT_ID_BASE_POSITION, &base, sizeof base) ? 0 : -1;
  }
  // Clearing the bits and values here keeps a later message from being completed with records of
  // this one.
  s.msg = 0;
  s.posinfo = {};
  s.ecef_pos = {};
  s.ecef_delta = {};
  return result;
}

QZ_INT32 prc_raw_velocity(const std::uint8_t* packet, std::uint32_t length) {
  if (length < kVelocityLeastPacket) {
    GNSS_LOG(kLogError, "raw velocity record too short[%u]\n", length);
    return -1;
  }
  DecoderState& s = decoder();
  const auto speed = [packet](std::uint32_t at) {
    return device_swapbytes_l(packet + at) / kVelocityScale;
  };
  const auto sigma = [packet](std::uint32_t at) {
    return static_cast<float>(device_swapbytes_us(packet + at) / kSigmaScale);
  };
  const double north = speed(kVelocityNorth);
  const double east = speed(kVelocityNorth + 4);
  const double up = speed(kVelocityNorth + 8);
  // East comes first so that the angle runs clockwise from north: east -1 and north 0 give -90,
  // then 270.
  double track = std::atan2(east, north) * kRadToDeg;
  if (track < 0) track += 360.0;
  // A tiny negative angle plus 360 can round to exactly 360, which this turns into 0.
  if (track >= 360.0) track -= 360.0;
  // Stored for the next position, which publishes vel_info; the two records published below carry
  // only the components and their sigmas.
  s.vel_info.vert_spd = up;
  s.vel_info.hor_spd = std::hypot(north, east);
  s.vel_info.trk_gnd = track;
  const DAT_STRUCT_VELOCITY_INFO velocity{static_cast<float>(north), static_cast<float>(east),
                                          static_cast<float>(up)};
  const DAT_STRUCT_SIGMA_INFO sigmas{sigma(kSigmaNorth), sigma(kSigmaNorth + 2),
                                     sigma(kSigmaNorth + 4)};
  // A failed velocity doesn't hold back the sigmas. publish is called directly so that the two
  // share one error line.
  const bool ok = publish(DAT_ID_VELOCITY, &velocity, sizeof velocity) == 0;
  if (publish(DAT_ID_SIGMA, &sigmas, sizeof sigmas) == 0 && ok) return 0;
  GNSS_LOG(kLogError, "device_pub_dat err\n");
  return -1;
}

// The count includes the page just stored. With flags 4, fifteen pages still wait and the
// sixteenth completes the epoch; flags 8 end at 31 and flags 12 at 46. Other flag values never
// wait.
bool more_pages_follow(std::uint8_t epoch_flags, std::uint32_t pages) {
  return (epoch_flags == 4 && pages <= 15) || (epoch_flags == 8 && pages <= 30) ||
         (epoch_flags == 12 && pages <= 45);
}

// Collects the pages of one epoch and publishes them as one record, in numbered pieces when it is
// longer than a dispatch record.
QZ_INT32 prc_raw_observations(const std::uint8_t* packet, std::uint32_t length) {
  DecoderState& s = decoder();
  const std::uint32_t least = s.raw_cnt == 0 ? kFirstPageLeastPacket : kPageLeastPacket;
  if (length < least) {
    GNSS_LOG(kLogError, "raw observation page too short[%u]\n", length);
    return -1;
  }
  // Drops the collected pages and this one, so that the next page starts a new epoch.
  if (s.raw_cnt + length > kRawBytes) {
    s.raw_cnt = 0;
    s.pagecount = 0;
    GNSS_LOG(kLogError, "raw data buffer over flow\n");
    return -1;
  }
  // Whole packets are kept, framing included, so kRawTime is a valid offset into the buffer for
  // the first page.
  std::memcpy(s.raw.data() + s.raw_cnt, packet, length);
  s.raw_cnt += length;
  ++s.pagecount;
  const std::uint8_t page = packet[kRawPage];
  // The high half is this page's number and the low half the last one: 0x23 waits for more, 0x33
  // goes on to the epoch flags.
  if ((page >> 4) < (page & 0x0F)) return 0;
  if (more_pages_follow(packet[kRawEpochFlags], s.pagecount)) return 0;
  s.pagecount = 0;
  // Read from the start of the buffer, the epoch's first page, not from the packet just received.
  const std::uint32_t time_ms = u32(s.raw.data() + kRawTime);
  // Has to be between 1 and 60000: it divides the time here, and a larger value would make the
  // divisor of the minute test zero.
  const std::uint32_t divider = trimble_raw_div();
  const std::uint32_t epoch = time_ms / divider;
  const std::uint32_t collected = s.raw_cnt;
  // Emptied before publishing, so a failed publish still leaves the buffer ready for the next
  // epoch.
  s.raw_cnt = 0;
  if (publish_in_pieces(DAT_ID_RAW, s.raw.data(), collected, epoch) != 0) {
    GNSS_LOG(kLogError, "@device_pub_dat DAT_ID_RAW err\n");
    return -1;
  }
  // With a divider of 1000, epochs count seconds and every 60th, on the full minute, calls
  // trimble_set_eph. An epoch that failed to publish doesn't get here.
  if (epoch % (kMsPerMinute / divider) == 0) trimble_set_eph(DAT_FRQ_1M);
  return 0;
}

}  // namespace

// Gathers one satellite list over several records: byte 1 holds the page numbers, byte 2 this
// page's satellite count, and blocks follow. Any error drops the whole list, and the last page
// hands it to publish_sv_detail.
QZ_INT32 trimble_prc_gsof_MultiplesvDetailInfo(const std::uint8_t* data, std::uint32_t length) {
  DecoderState& s = decoder();
  if (data == nullptr || length < kSvDetailHeader) {
    GNSS_LOG(kLogError, "sv info record too short[%u]\n", length);
    reset_sv_detail();
    return -1;
  }
  // The length includes the 3 header bytes that aren't copied, so this bound is slightly stricter
  // than the copy needs.
  if (s.datapacket_cur + length > kSvDetailBytes) {
    reset_sv_detail();
    GNSS_LOG(kLogError, "sv info data buffer over flow\n");
    return -1;
  }
  s.iNum += data[2];
  std::memcpy(s.datapacket.data() + s.datapacket_cur, data + kSvDetailHeader,
              length - kSvDetailHeader);
  s.datapacket_cur += length - kSvDetailHeader;
  // Same half-byte scheme as the raw pages: 0x12 waits, 0x22 is the last.
  if ((data[1] >> 4) < (data[1] & 0x0F)) return 0;
  // Announced counts must match the bytes received: 25 satellites need 250. This also catches a
  // lost page whose neighbours disagree with the total, before any block is read.
  if (s.datapacket_cur != static_cast<std::uint64_t>(s.iNum) * kSvBlock) {
    GNSS_LOG(kLogError, "s_gnss_trimble_datapacket_cur[%u] != iNum[%u]*10\n", s.datapacket_cur,
             s.iNum);
    reset_sv_detail();
    return -1;
  }
  if (s.iNum > kMaxSvDetail) {
    GNSS_LOG(kLogError, "iNum[%u] exceed the limited err\n", s.iNum);
    reset_sv_detail();
    return -1;
  }
  return publish_sv_detail();
}

// Handles a list that fits in one record: a count, then the blocks. It keeps nothing between calls
// and leaves svnum alone, so it has no effect on the solution type.
QZ_INT32 trimble_prc_gsof_svDetailInfo(const std::uint8_t* data, std::uint32_t length) {
  if (data == nullptr || length < 1) return -1;
  const std::uint32_t count = data[0];
  if (count > kMaxSvList) {
    GNSS_LOG(kLogError, "SV_TRACK_NUM_MAX < iNum[%u] err\n", count);
    return -1;
  }
  // Twelve satellites need 1 + 120 = 121 bytes; extra bytes after the blocks are accepted.
  if (1 + static_cast<std::uint64_t>(count) * kSvBlock > length) {
    GNSS_LOG(kLogError, "sv info record too short[%u] for %u satellites\n", length, count);
    return -1;
  }
  SvListAssembler list;
  std::uint32_t all = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* block = data + 1 + kSvBlock * i;
    SV_INFO sv = sv_of(block);
    SvListAssembler::System system{};
    switch (block[1]) {
      case 0:
        sv.type = GALAXY_GPS;
        system = SvListAssembler::kGps;
        break;
      case 1:
        sv.type = GALAXY_SBAS;
        system = SvListAssembler::kSbas;
        break;
      case 2:
        sv.type = GALAXY_GLO;
        system = SvListAssembler::kGlonass;
        // For GLONASS, an L2 signal alone marks the satellite as used, whatever its flag says.
        if (sv.L2 > 0) sv.use = 1;
        break;
      case 3:
        sv.type = GALAXY_GALILEO;
        system = SvListAssembler::kGalileo;
        break;
      case 5:
        sv.type = GALAXY_BDS;
        system = SvListAssembler::kBds;
        break;
      default:
        // Inside the switch this continues the for loop, so a block of another system never
        // reaches list.add.
        continue;
    }
    list.add(system, sv);
  }
  for (std::uint32_t k = 0; k < SvListAssembler::kSystems; ++k) {
    list.finish(static_cast<SvListAssembler::System>(k), true);
    all |= 1u << k;
  }
  return list.publish_when_complete(all) < 0 ? -1 : 0;
}

// Collects the pages of a message and decodes it when the last one arrives. Returns 0 while
// waiting and when pages are dropped for a mismatch; -1 means a bad packet, an overflow or a
// failed decode.
QZ_INT32 trimble_prc_gsof(std::uint32_t, const std::uint8_t* packet, std::uint32_t length) {
  // A page holds at least its three page bytes.
  if (packet == nullptr || length < kGsofLeastPacket) {
    GNSS_LOG(kLogError, "@ msgbuf == NULL || msglength < 7\n");
    return -1;
  }
  DecoderState& s = decoder();
  const std::uint32_t count = length - kGsofLeastPacket;
  const std::uint8_t transmission = packet[kGsofTransmission];
  // A message is the pages of one transmission: a first page drops what an unfinished one left,
  // and a page of another transmission drops the pages collected and itself.
  if (packet[kGsofPageIndex] == 0) {
    // Clears the byte and page counts together with the number, so the first page is appended at
    // offset 0.
    s.gsof = {};
    s.gsof.transmission = transmission;
  } else if (transmission != s.gsof.transmission) {
    s.gsof = {};
    return 0;
  }
  if (s.gsof.iLen + count > kGsofBytes) {
    GNSS_LOG(kLogError, "msglength[%u] > 1000 ,buff len[%u]\n", count, s.gsof.iLen);
    s.gsof = {};
    return -1;
  }
  std::memcpy(s.gsof.szBuf.data() + s.gsof.iLen, packet + kGsofRecords, count);
  s.gsof.iLen += count;
  const std::uint8_t last = packet[kGsofLastPage];
  if (packet[kGsofPageIndex] < last) {
    ++s.gsof.inTime;
    return 0;
  }
  // With last = 2, pages 0 and 1 must have made inTime 2. A lost page leaves 1 and a repeated one
  // makes 3, and either way the message is dropped.
  if (s.gsof.inTime != last) {  // a page is missing
    s.gsof = {};
    return 0;
  }
  return prc_gsof_message();
}

// Checks only that the record type can be read; each handler checks the length its own fields
// need. Other record types are ignored and count as success.
QZ_INT32 trimble_prc_rawdata(const std::uint8_t* packet, std::uint32_t length) {
  if (packet == nullptr || length < kRawLeastPacket) {
    GNSS_LOG(kLogError, "raw data packet too short[%u]\n", length);
    return -1;
  }
  switch (packet[kRawRecordType]) {
    case kRawVelocity:
      return prc_raw_velocity(packet, length);
    case kRawObservations:
      return prc_raw_observations(packet, length);
    default:
      return 0;
  }
}

// Passes the packet on whole, header and trailer included, without looking inside.
QZ_INT32 trimble_prc_ephdata(const std::uint8_t* packet, std::uint32_t length) {
  if (packet == nullptr) return -1;
  if (publish(DAT_ID_EPH, packet, length) == 0) return 0;
  GNSS_LOG(kLogError, "device_pub_dat DAT_ID_EPH err\n");
  return -1;
}

QZ_INT32 trimble_prc_cmrdata(const std::uint8_t* packet, std::uint32_t length) {
  if (packet == nullptr) return -1;
  QZ_INT32 result = 0;
  for (const DAT_ID id : {DAT_ID_CMR, DAT_ID_CMR2, DAT_ID_SCMR}) {
    result = 0;
    // The same packet goes out under each id whose stored rate is 1 Hz, and under none if no rate
    // matches.
    if (stored_rate(id) == DAT_FRQ_1HZ) result = publish(id, packet, length);
  }
  if (result != 0) GNSS_LOG(kLogError, "device_pub_dat cmr err\n");
  return result == 0 ? 0 : -1;
}

// Routes a packet already checked by its caller. Types without a case return 0, so they count as
// handled and not as errors.
QZ_INT32 trimble_process_msgid(std::uint32_t type, const std::uint8_t* packet, std::uint32_t length,
                               std::uint8_t status) {
  if (packet == nullptr) return -1;
  switch (type) {
    case GSOF:
      // Set from the header before decoding, so the state follows the receiver even when the page
      // itself is refused.
      trimble_gnss_state_set((status & kRoverStatusBit) != 0 ? GNSS_ROVER_STATE : GNSS_BASE_STATE);
      return trimble_prc_gsof(type, packet, length);
    case RETSVDATA:
      return trimble_prc_ephdata(packet, length);
    case RAWDATA:
      return trimble_prc_rawdata(packet, length);
    case 0x93:
    case 0x94:
    case 0x98:
      return trimble_prc_cmrdata(packet, length);
    default:
      return 0;
  }
}

// Takes the packet in two steps, because its size is known only from the length byte: n = 10 makes
// 16 bytes in all, and the largest n, 255, makes 261. The checksum is tested before anything is
// decoded.
PRC_RSLT trimble_prc_binary(FrameInput& input) {
  if (!input.take(3, 1)) return PRC_RSLT_UNLONG;
  const std::uint32_t n = input.message[3];
  if (!input.take(kDataStart, n + kTrailer)) return PRC_RSLT_UNLONG;
  const std::uint32_t type = input.message[2];
  const std::uint32_t length = n + kPacketOverhead;
  if (!frame_intact(FrameCheck::kSum8, input.message, length)) return PRC_RSLT_UNCHECK;
  // Only -1 is a failure here; the packet is then reported as unknown although its checksum was
  // right.
  if (trimble_process_msgid(type, input.message, length, input.message[1]) == -1) {
    GNSS_LOG(kLogDebug, "trimble_process_msgid err msgid=0x%x,msglen=%u\n", type, length);
    return PRC_RSLT_UNKNOWN;
  }
  return PRC_RSLT_SUC;
}

namespace {

// The packets are tested first: CMR travels inside them.
constexpr auto kRules =
    join_rules({first_byte_rule(STX, trimble_prc_binary)}, kNmeaTalkerRules,
               {text_rule("$GI", common_prc_nmea), text_rule("$BD", common_prc_nmea),
                text_rule("$PT", common_prc_nmea), text_rule("$PG", common_prc_nmea)},
               kRtcm2Rules, kRtcm3Rules);
constexpr SplitterTable kSplitter{kRules, OEM_TYPE_TRIMBLE};

}  // namespace

void gnss_data_process_trimble() {
  // Does nothing while no primary stream is set.
  if (library().primary) split_pass(*library().primary, kSplitter, GNSS_DATA_SOURCE__COMMON_COM);
}

}  // namespace qz::gnss
