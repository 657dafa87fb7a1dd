// The SBF blocks of the Septentrio X5: the frame reader, the dispatch and the decoders.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "libs/gnss/core/frame_check.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/publishers.h"
#include "libs/gnss/core/recording.h"
#include "libs/gnss/drivers/septentrio/septentrio.h"
#include "libs/gnss/drivers/unicore_common/decoding.h"

namespace qz::gnss {
namespace {

using unicore::field;

// Reaches through the week number at bytes 12 and 13, so a block of this length already gives its
// length, number and epoch.
constexpr std::uint32_t kHeaderBytes = 14;
constexpr std::uint32_t kLeastBlock = 15;
// Exactly representable as a float too (9765625 x 2048), so the one comparison in present() serves
// both float and double fields.
constexpr double kDoNotUse = -2e10;
constexpr double kDegree = 0.017453292519943295;
// Satellites of one system beyond this number are left out of the published list.
constexpr std::uint32_t kMaxPerSystem = 64;
constexpr std::int8_t kUnknownElevation = -128;

// The least length of each block for the fields read from it.
constexpr std::uint32_t kDopBytes = 24;
// The last velocity float of PVTCartesian starts at 52 and ends here. The covariance decoders ask
// for the same length, though they read only up to byte 28.
constexpr std::uint32_t kCartesianBytes = 56;
// The latency at 88 is the last field read. This is also the capacity of the waiting PVTGeodetic,
// so reading a later field means raising it.
constexpr std::uint32_t kGeodeticBytes = 90;
constexpr std::uint32_t kBaseBytes = 44;
// The sub-blocks of both MeasEpoch and ChannelStatus start at this offset; their count and sizes
// stand at bytes 14 to 16.
constexpr std::uint32_t kListHeader = 20;
// Byte 19, the number of type 2 sub-blocks that follow, is the last one read from a type 1
// sub-block.
constexpr std::uint32_t kMeasType1 = 20;
constexpr std::uint32_t kMeasType2 = 12;
constexpr std::uint32_t kSatInfo = 12;
constexpr std::uint32_t kStateInfo = 8;

// Block numbers without their revision: the frame reader masks the upper three bits off before
// these are compared.
enum Block : std::uint32_t {
  MEASEXTRA = 4000,
  DOP = 4001,
  GALNAV = 4002,
  GLONAV = 4004,
  PVTCARTESIAN = 4006,
  PVTGEODETIC = 4007,
  CHANNELSTATUS = 4013,
  MEASEPOCH = 4027,
  BDSNAV = 4081,
  QZSNAV = 4095,
  GPSNAV = 5891,
  POSCOVCAR = 5905,
  POSCOVGEO = 5906,
  POSVELCAR = 5907,
  BASESTATION = 5949,
};

// The blocks copied to the support log while recording is on. The list is independent of the
// dispatch: 5922 is recorded but has no decoder, and 4006 is decoded but not recorded.
constexpr std::uint16_t kSupport[] = {
    4027, 4000, 5922, 4017, 4018, 4019, 4026, 4022, 4023, 4020, 4021, 4047, 4218, 4219,
    4093, 4066, 4067, 4068, 5891, 5892, 5893, 5894, 4004, 4005, 4036, 4002, 4003, 4030,
    4031, 4032, 4245, 5896, 5897, 4119, 4081, 4120, 4121, 4095, 4116, 4007, 5906, 4028,
    5938, 4001, 4076, 4079, 5921, 5924, 5919, 5949, 4013, 4014, 4090, 4091, 5902, 4015,
    4103, 4201, 4058, 4053, 4122, 4243, 4082, 4204, 4059, 4092, 4105, 4238};
// Adding or removing a number stops the build until the count here is changed as well.
static_assert(std::size(kSupport) == 68);

// kGroups is both the width of the strength table and the value of kNone, so kNone must be ruled
// out before a group is used as an index.
enum Group { kL1, kL2, kL5, kB1C, kB2A, kGroups, kNone = kGroups };

// Maps the 5-bit signal number to a frequency group. Several signals share a group, so for one
// satellite the signal stored last gives the group its strength.
Group group_of(std::uint32_t signal) {
  switch (signal) {
    case 0:
    case 1:
    case 5:
    case 6:
    case 8:
    case 9:
    case 17:
    case 24:
    case 28:
      return kL1;
    case 2:
    case 3:
    case 7:
    case 10:
    case 11:
    case 20:
    case 29:
      return kL2;
    case 4:
    case 15:
    case 21:
    case 25:
    case 26:
    case 30:
      return kL5;
    case 13:
      return kB1C;
    case 14:
      return kB2A;
    default:
      return kNone;
  }
}

// The Cov_ members hold square roots of the variances, that is standard deviations. HAccuracy and
// VAccuracy are twice the horizontal and vertical deviation.
struct BlhAccuracy {
  float Cov_lat, Cov_lon, Cov_hgt, HAccuracy, VAccuracy;
};

// The receiver epoch that a block belongs to: its time of week (ms) and week number (WNc). A
// record joined from several blocks takes each value from a block of its own epoch only, whichever
// of them comes first; a block that is lost or dropped as damaged leaves 0 in its place, never a
// value of another epoch.
struct Epoch {
  std::uint32_t tow = 0;
  std::uint16_t week = 0;
  bool operator==(const Epoch&) const = default;
};

// Reads bytes 8 to 13, so the block must hold at least the 14 header bytes.
Epoch epoch_of(const std::uint8_t* block) {
  return {field<std::uint32_t>(block, 8), field<std::uint16_t>(block, 12)};
}

// A stored value and the epoch of the block it came from; none before the first block.
template <typename T>
struct Stamped {
  T value{};
  std::optional<Epoch> epoch;
  // An empty optional equals no epoch, so this is false until a first block has been stored.
  bool of(const Epoch& e) const { return epoch == e; }
};

// A block kept until the partner of its epoch comes, or until a block of another epoch shows that
// the partner will not come.
template <std::size_t kBytes>
struct Waiting {
  std::array<std::uint8_t, kBytes> block{};
  std::uint32_t length = 0;
  std::optional<Epoch> epoch;

  // Copies the block, so it no longer depends on the caller's buffer. Bytes beyond the capacity
  // are cut off: of a PVTGeodetic of 96 bytes the first 90 stay, which covers the fields read
  // later.
  void keep(const std::uint8_t* from, std::uint32_t n) {
    length = std::min<std::uint32_t>(n, kBytes);
    std::copy_n(from, length, block.begin());
    epoch = epoch_of(block.data());
  }
};

// Satellites of one system in ascending order of prn; only the first count entries are valid.
struct SystemList {
  std::array<SV_INFO, kMaxPerSystem> sats{};
  std::uint32_t count = 0;
};

// Everything that outlives a single block. An epoch that is set in position or channels means that
// a block is waiting there; resetting the epoch releases it and leaves the bytes in place.
struct DecoderState {
  // Indexed by satellite number, a single byte, then by group. 0 means that no strength was
  // reported.
  Stamped<std::array<std::array<float, kGroups>, 256>> cn0{};
  DAT_STRUCT_XYZ_INFO xyz{};
  // The epochs of the three parts stored in xyz, and whether its position is still to go out.
  std::optional<Epoch> xyz_position, xyz_deviation, xyz_velocity_deviation;
  bool xyz_waiting = false;
  Stamped<BlhAccuracy> accuracy{};
  Waiting<kGeodeticBytes> position;  // a PVTGeodetic waiting for its PosCovGeodetic
  Waiting<kMessageBytes> channels;   // a ChannelStatus waiting for its MeasEpoch
  // From the latest PVTGeodetic; publish_list() uses it to tell a receiver still searching from
  // one that lost its satellites.
  POS_TYPE position_type = POS_TYPE_UNKNOW;
  std::uint32_t satellites = 0;  // of the last satellite list, which comes at a rate of its own
  // The last list that was not empty, sent again for a while when lists come out empty.
  DAT_STRUCT_SV_TRACK last{};
  std::uint32_t empty_epochs = 0;
};

// One state serves the whole process, so it fits the blocks of one receiver stream; two streams
// fed through it would mix their epochs.
DecoderState& decoder() {
  static DecoderState state;
  return state;
}

bool published(DAT_ID id, const void* record, std::uint32_t length) {
  if (publish(id, record, length) == 0) return true;
  GNSS_LOG(kLogError, "device_pub_dat err\n");
  return false;
}

bool long_enough(std::uint32_t length, std::uint32_t least) {
  if (length >= least) return true;
  GNSS_LOG(kLogError, "err msglength[%u]\n", length);
  return false;
}

// The receiver's do-not-use value, and NaN, read as 0.
template <typename T>
double present(T value) {
  // The NaN test is needed on its own because a comparison with NaN is false and would let it
  // through.
  return std::isnan(value) || value <= kDoNotUse ? 0.0 : static_cast<double>(value);
}

// Zero, negative and NaN variances all fail the comparison and give 0, so no NaN reaches a
// published record.
float root(float variance) { return variance > 0.0f ? std::sqrt(variance) : 0.0f; }

// Sends the raw block on, then walks its sub-blocks to fill the strength table. Each type 1
// sub-block is followed directly by its own type 2 sub-blocks, so the walk has to step over both
// kinds to find the next satellite.
QZ_INT32 take_measurements(const std::uint8_t* block, std::uint32_t length) {
  DecoderState& d = decoder();
  // Cleared first, so a satellite missing from this block does not keep the strength of an earlier
  // epoch.
  for (auto& entry : d.cn0.value) entry.fill(0.0f);
  d.cn0.epoch = epoch_of(block);
  // Whole seconds of the week: a time of 345600250 ms gives 345600.
  const std::uint32_t cnt = field<std::uint32_t>(block, 8) / 1000;
  const bool sent =
      length >= kDispatchBytes ? publish_in_pieces(DAT_ID_RAW, block, length, cnt) == 0 : [&] {
        GNSS_DISPATCH_STR& out = dispatch_record(block, length);
        out.cnt = cnt;
        return publish(DAT_ID_RAW, &out, length) == 0;
      }();
  // A failed raw record is only logged; the strengths are still decoded, because the satellite
  // list depends on them.
  if (!sent) GNSS_LOG(kLogError, "device_pub_dat DAT_ID_RAW err\n");
  if (length < kListHeader) return -1;
  const std::uint32_t n1 = block[14];
  const std::uint32_t sb1 = block[15];
  const std::uint32_t sb2 = block[16];
  // A smaller size would put byte 19 of a sub-block outside it. Without sub-blocks the size does
  // not matter.
  if (n1 > 0 && sb1 < kMeasType1) return -1;
  const auto store = [&](std::uint32_t svid, std::uint32_t type, std::uint32_t cn0) {
    const std::uint32_t signal = type & 0x1F;
    const Group group = group_of(signal);
    if (group == kNone) return;
    // Strength comes in quarter dB-Hz, with an offset of 10 except for signals 1 and 2: a raw 140
    // is 45.0 for signal 0 but 35.0 for signal 1.
    d.cn0.value[svid][group] = cn0 * 0.25f + (signal == 1 || signal == 2 ? 0.0f : 10.0f);
  };
  std::uint64_t at = kListHeader;
  for (std::uint32_t i = 0; i < n1; ++i) {
    // A sub-block that would run past the block ends the walk; the strengths stored so far stay
    // and the result is still 0.
    if (at + sb1 > length) break;
    const std::uint8_t* type1 = block + at;
    const std::uint32_t svid = type1[2];
    store(svid, type1[1], type1[15]);
    const std::uint32_t n2 = type1[19];
    at += sb1;
    if (n2 > 0 && sb2 < kMeasType2) return -1;
    for (std::uint32_t j = 0; j < n2; ++j) {
      if (at + sb2 > length) return 0;
      // A type 2 sub-block carries no satellite number of its own and takes that of the type 1
      // before it. Its signal is in byte 0 and its strength in byte 2.
      store(svid, block[at], block[at + 2]);
      at += sb2;
    }
  }
  return 0;
}

QZ_INT32 prc_dop(const std::uint8_t* block, std::uint32_t length) {
  if (!long_enough(length, kDopBytes)) return -1;
  DAT_STRUCT_DOP dop{};
  // The values come in hundredths: a raw 125 is 1.25.
  dop.pdop = field<std::uint16_t>(block, 16) / 100.0f;
  dop.tdop = field<std::uint16_t>(block, 18) / 100.0f;
  dop.hdop = field<std::uint16_t>(block, 20) / 100.0f;
  dop.vdop = field<std::uint16_t>(block, 22) / 100.0f;
  return published(DAT_ID_DOP, &dop, sizeof dop) ? 0 : -1;
}

// The ECEF record of the epoch of its PVTCartesian, with the covariances of that epoch; one that
// did not come is 0.
QZ_INT32 publish_ecef() {
  DecoderState& d = decoder();
  // Cleared before sending, so the record goes out at most once even when publishing fails.
  d.xyz_waiting = false;
  // A copy, so that zeroing the missing deviations leaves the stored parts untouched; a covariance
  // in there may already belong to the next epoch.
  DAT_STRUCT_XYZ_INFO xyz = d.xyz;
  if (d.xyz_deviation != d.xyz_position) xyz.P_X_dev = xyz.P_Y_dev = xyz.P_Z_dev = 0.0f;
  if (d.xyz_velocity_deviation != d.xyz_position) xyz.V_X_dev = xyz.V_Y_dev = xyz.V_Z_dev = 0.0f;
  return published(DAT_ID_XYZ, &xyz, sizeof xyz) ? 0 : -1;
}

// Publishes the waiting ECEF record once all three blocks of its epoch are in.
QZ_INT32 ecef_part_came() {
  // Each of the three decoders calls this after storing its part, so the order of arrival does not
  // matter. Once the record is out, xyz_waiting is false and a repeated covariance sends nothing.
  const DecoderState& d = decoder();
  const bool whole =
      d.xyz_deviation == d.xyz_position && d.xyz_velocity_deviation == d.xyz_position;
  return d.xyz_waiting && whole ? publish_ecef() : 0;
}

QZ_INT32 prc_pvtcartesian(const std::uint8_t* block, std::uint32_t length) {
  if (!long_enough(length, kCartesianBytes)) return -1;
  DecoderState& d = decoder();
  // It has to go out before the fields below overwrite it.
  if (d.xyz_waiting) publish_ecef();  // a second one of the same epoch
  DAT_STRUCT_XYZ_INFO& xyz = d.xyz;
  d.xyz_position = epoch_of(block);
  d.xyz_waiting = true;
  xyz.P_X = present(field<double>(block, 16));
  xyz.P_Y = present(field<double>(block, 24));
  xyz.P_Z = present(field<double>(block, 32));
  xyz.V_X = present(field<float>(block, 44));
  xyz.V_Y = present(field<float>(block, 48));
  xyz.V_Z = present(field<float>(block, 52));
  return ecef_part_came();
}

QZ_INT32 prc_poscovcartesian(const std::uint8_t* block, std::uint32_t length) {
  if (!long_enough(length, kCartesianBytes)) return -1;
  DecoderState& d = decoder();
  DAT_STRUCT_XYZ_INFO& xyz = d.xyz;
  d.xyz_deviation = epoch_of(block);
  // The three floats from byte 16 are the variances of X, Y and Z; their roots are published as
  // deviations.
  xyz.P_X_dev = root(static_cast<float>(present(field<float>(block, 16))));
  xyz.P_Y_dev = root(static_cast<float>(present(field<float>(block, 20))));
  xyz.P_Z_dev = root(static_cast<float>(present(field<float>(block, 24))));
  return ecef_part_came();
}

QZ_INT32 prc_velcovcartesian(const std::uint8_t* block, std::uint32_t length) {
  if (!long_enough(length, kCartesianBytes)) return -1;
  DecoderState& d = decoder();
  DAT_STRUCT_XYZ_INFO& xyz = d.xyz;
  d.xyz_velocity_deviation = epoch_of(block);
  xyz.V_X_dev = root(static_cast<float>(present(field<float>(block, 16))));
  xyz.V_Y_dev = root(static_cast<float>(present(field<float>(block, 20))));
  xyz.V_Z_dev = root(static_cast<float>(present(field<float>(block, 24))));
  return ecef_part_came();
}

// For variances of 0.04 and 0.05 in latitude and longitude the horizontal accuracy is 2 *
// sqrt(0.09) = 0.6; a height variance of 0.0625 gives a vertical accuracy of 0.5.
void take_accuracy(const std::uint8_t* block) {
  const float lat = static_cast<float>(present(field<float>(block, 16)));
  const float lon = static_cast<float>(present(field<float>(block, 20)));
  const float hgt = static_cast<float>(present(field<float>(block, 24)));
  decoder().accuracy.epoch = epoch_of(block);
  BlhAccuracy& a = decoder().accuracy.value;
  a.Cov_lat = root(lat);
  a.Cov_lon = root(lon);
  a.Cov_hgt = root(hgt);
  a.HAccuracy = 2.0f * root(lat + lon);
  a.VAccuracy = 2.0f * root(hgt);
}

struct ModeRow {
  POS_TYPE st;
  std::uint32_t pos_type;
  std::uint32_t p_sol_stat;
};

// The mode is the index into the table, so the order of the rows matters. Modes 1 and 3 both give
// a single solution, mode 4 gives a fix with type 50, and modes from 7 up give the unknown type
// with status 1.
ModeRow mode_of(std::uint32_t mode) {
  constexpr ModeRow kModes[] = {{POS_TYPE_SEARCHSAT, 0, 0}, {POS_TYPE_SINGLE, 16, 0},
                                {POS_TYPE_DIF, 17, 0},      {POS_TYPE_SINGLE, 16, 0},
                                {POS_TYPE_FIX, 50, 0},      {POS_TYPE_FLOAT, 32, 0},
                                {POS_TYPE_WASS, 18, 0}};
  return mode < std::size(kModes) ? kModes[mode] : ModeRow{POS_TYPE_UNKNOW, 0, 1};
}

// The waiting PVTGeodetic goes out with the accuracies of its own epoch, 0 without them, and the
// satellite count of the last satellite list.
QZ_INT32 publish_position() {
  // A PVTGeodetic must be waiting: its epoch is read without a test below. The records go out in
  // the order PRE, BLH, VEL, TIME, POSINFO, and the first failure ends the sequence.
  DecoderState& d = decoder();
  const std::uint8_t* block = d.position.block.data();
  const Epoch epoch = *d.position.epoch;
  // Released before anything is sent, so a failure below does not bring the same position out a
  // second time.
  d.position.epoch.reset();
  const double latitude = present(field<double>(block, 16));
  const double longitude = present(field<double>(block, 24));
  const double height = present(field<double>(block, 32));
  const double undulation = present(field<float>(block, 40));
  const double vn = present(field<float>(block, 44));
  const double ve = present(field<float>(block, 48));
  const double vu = present(field<float>(block, 52));
  const float cog_raw = field<float>(block, 56);
  // Kept apart from the value because a course of 0 is a real one; the velocity status and type
  // below depend on this flag.
  const bool cog_absent = std::isnan(cog_raw) || cog_raw <= kDoNotUse;
  const double cog = cog_absent ? 0.0 : cog_raw;
  const std::uint16_t age_raw = field<std::uint16_t>(block, 78);
  const std::uint16_t latency_raw = field<std::uint16_t>(block, 88);
  const std::uint8_t nrsv = block[74];
  // Hundredths and ten-thousandths of a second; all ones where the receiver has none.
  const float age = age_raw == 0xFFFF ? 0.0f : age_raw / 100.0f;
  const float latency = latency_raw == 0xFFFF ? 0.0f : latency_raw / 10000.0f;

  const ModeRow mode = mode_of(block[14] & 0x0F);
  const std::uint32_t week = epoch.week;
  const std::uint32_t tow = epoch.tow;
  const BlhAccuracy accuracy = d.accuracy.of(epoch) ? d.accuracy.value : BlhAccuracy{};
  const std::uint32_t satellites = d.satellites;

  DAT_STRUCT_BLH blh{};
  blh.b = latitude;
  blh.l = longitude;
  blh.h = height;
  blh.st = mode.st;
  blh.week = week;
  blh.second_of_week = tow / 1000.0;
  blh.p_sol_stat = mode.p_sol_stat;
  blh.pos_type = mode.pos_type;
  DAT_STRUCT_TIME time{week, tow};
  DAT_STRUCT_PRE pre{};
  pre.vpre = accuracy.VAccuracy;
  pre.hpre = accuracy.HAccuracy;
  // With accuracies of 0.6 and 0.5 this is about 0.781 * 0.68 = 0.53.
  pre.rms = std::hypot(accuracy.HAccuracy, accuracy.VAccuracy) * 0.68;
  // Without a solution the accuracy and time records go out as zeros. In blh only the fields set
  // so far are cleared; those assigned below are still filled from the block.
  if (mode.st == POS_TYPE_UNKNOW || mode.st == POS_TYPE_SEARCHSAT) {
    pre = {};
    blh = {};
    time = {};
  }
  if (!published(DAT_ID_PRE, &pre, sizeof pre)) return -1;
  // The block gives radians: b and l keep them, lat and lon are in degrees.
  blh.lat = latitude / kDegree;
  blh.lon = longitude / kDegree;
  // Height above the geoid, while blh.h keeps the ellipsoidal height: 50.0 with an undulation of
  // 30.0 gives 20.0.
  blh.hgt = height - undulation;
  blh.undulation = static_cast<float>(undulation);
  blh.datum_id = block[73];
  blh.lat_dev = accuracy.Cov_lat;
  blh.lon_dev = accuracy.Cov_lon;
  blh.hgt_dev = accuracy.Cov_hgt;
  blh.diff_age = age;
  blh.sol_age = age;
  // The published field has 8 bits, so the count is held at 255 instead of wrapping round.
  blh.SVs = static_cast<std::uint8_t>(std::min<std::uint32_t>(satellites, 255));
  blh.solnSVs = nrsv == 0xFF ? 0 : nrsv;
  GNSS_LOG(kLogDebug, "tmpblh.SVs: %d-%d:%02d-%02d\n", blh.solnSVs, blh.SVs, blh.pos_type,
           blh.p_sol_stat);
  DAT_STRUCT_VEL vel{};
  vel.v_sol_stat = cog_absent ? 1 : 0;
  vel.vel_type = cog_absent ? 0 : 8;
  vel.latency = latency;
  vel.age = age;
  // Speed over ground from the north and east parts: 3 and 4 m/s give 5 m/s.
  vel.hor_spd = std::sqrt(vn * vn + ve * ve);
  vel.trk_gnd = cog;
  vel.vert_spd = vu;
  if (!published(DAT_ID_BLH, &blh, sizeof blh) || !published(DAT_ID_VEL, &vel, sizeof vel) ||
      !published(DAT_ID_TIME, &time, sizeof time)) {
    return -1;
  }
  // Repeats the blh, time and pre records just sent as one record, with the lag added.
  DAT_STRUCT_POSINFO info{};
  info.blh = blh;
  info.time = time;
  info.pre = pre;
  info.lag = common_prc_get_lag();
  return published(DAT_ID_POSINFO, &info, sizeof info) ? 0 : -1;
}

// If the covariance of this epoch is already stored, the position goes out at once; otherwise it
// waits for prc_poscovgeodetic() or for a block of another epoch. A failure to send the position
// that waited before is reported through this block's result.
QZ_INT32 prc_pvtgeodetic(const std::uint8_t* block, std::uint32_t length) {
  if (!long_enough(length, kGeodeticBytes)) return -1;
  DecoderState& d = decoder();
  d.position_type = mode_of(block[14] & 0x0F).st;
  const QZ_INT32 before = d.position.epoch ? publish_position() : 0;  // one more of the epoch
  d.position.keep(block, length);
  if (!d.accuracy.of(*d.position.epoch)) return before;
  return publish_position() == 0 ? before : -1;
}

QZ_INT32 prc_poscovgeodetic(const std::uint8_t* block, std::uint32_t length) {
  if (!long_enough(length, kCartesianBytes)) return -1;
  take_accuracy(block);
  const DecoderState& d = decoder();
  // A covariance that comes before its position only stays stored; prc_pvtgeodetic() then finds
  // it.
  return d.position.epoch && d.position.epoch == d.accuracy.epoch ? publish_position() : 0;
}

// Satellite numbers from first to last, both included; the number less offset is the published
// prn. Two ranges of one system get prns that do not overlap: for BeiDou 180 gives 40 and 223
// gives 41.
struct SvidRange {
  std::uint32_t first, last;
  GALAXY_TYPE type;
  std::uint32_t offset;
  std::uint32_t groups;  // the 2-bit groups of the tracking and solution words that count
};

constexpr std::uint32_t kSixGroups = 0x3F;
// The last column says which groups are tested: 0x1F the lowest five, 0x03 the lowest two, and for
// QZSS the lowest six and group 7. Numbers between the ranges, such as 69 or 110, belong to no
// system and are left out of the list.
constexpr SvidRange kRanges[] = {
    {1, 37, GALAXY_GPS, 0, kSixGroups},        {38, 68, GALAXY_GLO, 37, 0x1F},
    {71, 106, GALAXY_GALILEO, 70, kSixGroups}, {120, 140, GALAXY_SBAS, 100, 0x03},
    {198, 215, GALAXY_SBAS, 157, 0x03},        {141, 180, GALAXY_BDS, 140, kSixGroups},
    {223, 245, GALAXY_BDS, 182, kSixGroups},   {181, 187, GALAXY_QZSS, 180, kSixGroups | 0x80},
};

const SvidRange* range_of(std::uint32_t svid) {
  for (const SvidRange& r : kRanges) {
    if (svid >= r.first && svid <= r.last) return &r;
  }
  return nullptr;
}

// Group g takes bits 2g and 2g+1 of the word. In 0x0030 group 2 holds 3: the mask 0x3F tests it,
// while 0x03 stops at group 1 and passes it over.
bool any_group(std::uint16_t word, std::uint32_t groups, bool (*test)(std::uint32_t)) {
  for (std::uint32_t g = 0; g < 8; ++g) {
    if ((groups & (1u << g)) && test((word >> (2 * g)) & 3u)) return true;
  }
  return false;
}

// The base number of empty lists for the recorded rate; publish_list() bridges three times as many
// with the last good list.
std::uint32_t hold_length() {
  switch (septentrio_x5_recorded_rate(DAT_ID_SV_TRACK)) {
    case DAT_FRQ_50HZ:
      return 50;
    case DAT_FRQ_20HZ:
      return 20;
    case DAT_FRQ_10HZ:
      return 10;
    case DAT_FRQ_2HZ:
      return 2;
    default:
      return 5;
  }
}

// The satellite list of a ChannelStatus block whose header was checked, with the signal strengths
// of the MeasEpoch of its epoch.
void publish_list(const std::uint8_t* block, std::uint32_t length) {
  // The callers have made sure that the sizes cover kSatInfo and kStateInfo, so the fixed offsets
  // below stay inside each entry.
  const std::uint32_t n = block[14];
  const std::uint32_t sb1 = block[15];
  const std::uint32_t sb2 = block[16];
  DecoderState& d = decoder();
  // In the order of the published list: GPS, GLONASS, BeiDou, SBAS, Galileo, QZSS.
  constexpr GALAXY_TYPE kOrder[] = {GALAXY_GPS,  GALAXY_GLO,     GALAXY_BDS,
                                    GALAXY_SBAS, GALAXY_GALILEO, GALAXY_QZSS};
  // Indexed by the system type itself, so each type in kRanges and kOrder must be below
  // GALAXY_IRNSS.
  std::array<SystemList, GALAXY_IRNSS> lists{};
  for (std::uint32_t i = 0; i < n; ++i) {
    // Steps over one satellite entry and one state entry each time: with sizes 12 and 8 the third
    // satellite starts at 20 + 2 * 20 = 60. The 64-bit sum cannot wrap.
    const std::uint64_t at = kListHeader + static_cast<std::uint64_t>(i) * (sb1 + sb2);
    if (at + sb1 + kStateInfo > length) break;
    const std::uint8_t* sat = block + at;
    const std::uint32_t svid = sat[0];
    if (svid == 0) continue;
    const auto& cn0 = d.cn0.value[svid];
    // A satellite without a strength in this epoch is left out, even if the channel reports it as
    // tracked.
    if (std::none_of(cn0.begin(), cn0.end(), [](float v) { return v > 1e-4f; })) continue;
    const auto elevation = static_cast<std::int8_t>(sat[8]);
    if (elevation == kUnknownElevation) continue;
    const SvidRange* range = range_of(svid);
    if (range == nullptr) continue;
    const std::uint16_t tracking = field<std::uint16_t>(sat, sb1 + 2);
    const std::uint16_t pvt = field<std::uint16_t>(sat, sb1 + 4);
    // At least one tested group must hold 3 in the tracking word. For use in the solution, below,
    // the upper bit of a group is enough, so 2 and 3 both count.
    if (!any_group(tracking, range->groups, [](std::uint32_t g) { return g == 3; })) continue;
    SV_INFO info{};
    info.prn = static_cast<std::uint8_t>(svid - range->offset);
    info.type = range->type;
    // Slightly negative elevations are published as 0, since the field is unsigned; the unknown
    // value was sorted out above.
    info.elevation = elevation < 0 ? 0 : static_cast<std::uint32_t>(elevation);
    info.azimuth = field<std::uint16_t>(sat, 4) & 0x1FF;
    info.L1 = cn0[kL1];
    info.L2 = cn0[kL2];
    info.L5 = cn0[kL5];
    info.B1C = cn0[kB1C];
    info.B2A = cn0[kB2A];
    info.use = any_group(pvt, range->groups, [](std::uint32_t g) { return (g & 2) != 0; }) ? 1 : 0;
    SystemList& list = lists[range->type];
    if (list.count >= kMaxPerSystem) continue;
    // Finds the place that keeps the list sorted by prn; an equal prn goes behind the one already
    // there. The count check above leaves room for the shift by one.
    std::uint32_t slot = 0;
    while (slot < list.count && list.sats[slot].prn <= info.prn) ++slot;
    std::move_backward(list.sats.begin() + slot, list.sats.begin() + list.count,
                       list.sats.begin() + list.count + 1);
    list.sats[slot] = info;
    ++list.count;
  }
  DAT_STRUCT_SV_TRACK track{};
  std::uint32_t total = 0;
  for (const GALAXY_TYPE type : kOrder) {
    const SystemList& list = lists[type];
    // Takes no more than the room left, so total cannot pass kMaxTrackedSatellites and the
    // difference cannot wrap. When space runs out, the systems late in kOrder lose satellites
    // first.
    const std::uint32_t taken = std::min<std::uint32_t>(list.count, kMaxTrackedSatellites - total);
    std::copy_n(list.sats.begin(), taken, track.sv_info + total);
    total += taken;
    switch (type) {
      case GALAXY_GPS:
        track.gps_num = taken;
        break;
      case GALAXY_GLO:
        track.glo_num = taken;
        break;
      case GALAXY_BDS:
        track.bds_num = taken;
        break;
      case GALAXY_SBAS:
        track.sbas_num = taken;
        break;
      case GALAXY_GALILEO:
        track.galileo_num = taken;
        break;
      default:
        track.qzss_num = taken;
        break;
    }
  }
  // The real count, also when an older list is sent below: the next position then reports 0
  // satellites.
  d.satellites = total;
  const DAT_STRUCT_SV_TRACK* out = &track;
  if (total == 0) {
    if (d.position_type != POS_TYPE_SEARCHSAT) ++d.empty_epochs;
    // With a hold length of 5, empty lists 1 to 15 send the last good list and the 16th sends the
    // empty one. While the receiver searches for satellites the counter stands still.
    if (3 * hold_length() >= d.empty_epochs) {
      out = &d.last;
      GNSS_LOG(kLogDebug, "push s_sv_track_last_info %d [%02d] %02d\n", d.empty_epochs,
               hold_length(), d.last.gps_num);
    }
    if (out->gps_num + out->glo_num + out->bds_num + out->sbas_num + out->galileo_num +
            out->qzss_num ==
        0) {
      GNSS_LOG(kLogDebug, "s_sv_track_last_info zero\n");
    }
  } else {
    d.empty_epochs = 0;
    d.last = track;
  }
  published(DAT_ID_SV_TRACK, out, sizeof *out);
}

// A ChannelStatus whose MeasEpoch will not come gives no list: without the signal strengths every
// channel would be left out, and the empty list would bring back the list of an earlier epoch.
void drop_waiting_channels() {
  DecoderState& d = decoder();
  const Epoch epoch = *d.channels.epoch;
  d.channels.epoch.reset();
  GNSS_LOG(kLogDebug, "channel status of %u.%03u without its measurements: not published\n",
           epoch.tow / 1000, epoch.tow % 1000);
}

QZ_INT32 prc_channelstatus(const std::uint8_t* block, std::uint32_t length) {
  if (length < kListHeader) return -1;
  // A block without channels is accepted but gives no list and does not count as an empty epoch.
  if (block[14] == 0) return 0;
  if (block[15] < kSatInfo || block[16] < kStateInfo) return -1;
  DecoderState& d = decoder();
  if (d.channels.epoch) drop_waiting_channels();  // one more of the epoch
  // With the strengths of the epoch at hand the list goes out now; otherwise a copy waits for
  // prc_measepoch().
  if (d.cn0.of(epoch_of(block))) {
    publish_list(block, length);
  } else {
    d.channels.keep(block, length);
  }
  return 0;
}

QZ_INT32 prc_measepoch(const std::uint8_t* block, std::uint32_t length) {
  // The strength table gets its new epoch even if the walk breaks off with -1, so a waiting list
  // still goes out with the strengths read up to there.
  const QZ_INT32 result = take_measurements(block, length);
  DecoderState& d = decoder();
  if (d.channels.epoch && d.channels.epoch == d.cn0.epoch) {
    d.channels.epoch.reset();
    publish_list(d.channels.block.data(), d.channels.length);
  }
  return result;
}

// Blocks of one epoch come together, and the receiver sends the epochs in time order: a block of
// another epoch shows that a partner still awaited will not come, and what waits goes out with
// what it has.
void end_other_epochs(const Epoch& epoch) {
  DecoderState& d = decoder();
  if (d.position.epoch && d.position.epoch != epoch) publish_position();
  if (d.xyz_waiting && d.xyz_position != epoch) publish_ecef();
  if (d.channels.epoch && d.channels.epoch != epoch) drop_waiting_channels();
}

// The blocks that belong to a measurement or position epoch: each of them ends the epochs before.
bool of_an_epoch(std::uint32_t number) {
  switch (number) {
    case DOP:
    case PVTCARTESIAN:
    case PVTGEODETIC:
    case CHANNELSTATUS:
    case MEASEPOCH:
    case POSCOVCAR:
    case POSCOVGEO:
    case POSVELCAR:
      return true;
    default:
      return false;
  }
}

// The whole block goes out as received, header included; its content is not decoded here.
QZ_INT32 prc_ephemeris(const std::uint8_t* block, std::uint32_t length) {
  return published(DAT_ID_EPH, block, length) ? 0 : -1;
}

QZ_INT32 prc_basestation(const std::uint8_t* block, std::uint32_t length) {
  if (!long_enough(length, kBaseBytes)) return -1;
  DAT_STRUCT_BASE_POSITION base{};
  base.x = present(field<double>(block, 20));
  base.y = present(field<double>(block, 28));
  base.z = present(field<double>(block, 36));
  return published(DAT_ID_BASE_POSITION, &base, sizeof base) ? 0 : -1;
}

void record_support(std::uint32_t number, const std::uint8_t* block, std::uint32_t length) {
  if (std::find(std::begin(kSupport), std::end(kSupport), number) == std::end(kSupport)) return;
  save_support_log__septentrio_x5(reinterpret_cast<const char*>(block),
                                  static_cast<QZ_INT32>(length));
}

}  // namespace

// Handles one complete block with its header. A number without a decoder returns 0, so the frame
// reader counts it as a success.
QZ_INT32 septentrio_x5_process_msgid(std::uint32_t number, const std::uint8_t* block,
                                     std::uint32_t length) {
  if (block == nullptr) {
    GNSS_LOG(kLogError,
             "septentrio_x5_process_msgid@ msgid < 0 || msgbuf == NULL || msglength < 0 err\n");
    return -1;
  }
  const bool recording = get_save_dat_config_support() == 1;
  // Recorded ahead of decoding, so a block that its decoder rejects is in the log as well.
  if (recording) record_support(number, block, length);
  // Must come before the dispatch: a new PosCovGeodetic or PVTCartesian overwrites stored values
  // that the waiting record of the old epoch still needs.
  if (length >= kHeaderBytes && of_an_epoch(number)) end_other_epochs(epoch_of(block));
  switch (number) {
    case DOP:
      return prc_dop(block, length);
    case GALNAV:
    case GLONAV:
    case BDSNAV:
    case QZSNAV:
    case GPSNAV:
      return prc_ephemeris(block, length);
    case PVTCARTESIAN:
      return prc_pvtcartesian(block, length);
    case PVTGEODETIC:
      return prc_pvtgeodetic(block, length);
    case CHANNELSTATUS:
      return prc_channelstatus(block, length);
    case MEASEPOCH:
      return prc_measepoch(block, length);
    case POSCOVCAR:
      return prc_poscovcartesian(block, length);
    case POSCOVGEO:
      return prc_poscovgeodetic(block, length);
    case POSVELCAR:
      return prc_velcovcartesian(block, length);
    case BASESTATION:
      return prc_basestation(block, length);
    default:
      if (!recording) GNSS_LOG(kLogDebug, "do not support message id[ %u ]\n", number);
      return 0;
  }
}

// Completes one frame step by step: header, length check, rest of the block, frame check,
// dispatch. The first three bytes must already be in input.message. PRC_RSLT_UNLONG means that the
// bytes for a step could not be taken.
PRC_RSLT septentrio_x5_prc_binary(FrameInput& input) {
  if (!input.take(3, kHeaderBytes - 3)) return PRC_RSLT_UNLONG;
  const std::uint32_t length = field<std::uint16_t>(input.message, 6);
  // Checked before the length is used: it keeps the subtraction below from wrapping and the block
  // within kMessageBytes. A length of 90 leaves 76 bytes to take.
  if (length < kLeastBlock || length > kMessageBytes) {
    GNSS_LOG(kLogError, "x5 data parsing unknown err[%u]!\r\n", length);
    return PRC_RSLT_UNCHECK;
  }
  if (!input.take(kHeaderBytes, length - kHeaderBytes)) return PRC_RSLT_UNLONG;
  // The decoders check lengths but not contents, so a damaged block has to be stopped here, before
  // it can change the stored state.
  if (!frame_intact(FrameCheck::kSbf, input.message, length)) return PRC_RSLT_UNCHECK;
  // The lower 13 bits are the block number, the upper three its revision: 0x2FA7 is block 4007 in
  // revision 1.
  const std::uint32_t number = field<std::uint16_t>(input.message, 4) & 0x1FFF;
  return septentrio_x5_process_msgid(number, input.message, length) == 0 ? PRC_RSLT_SUC
                                                                         : PRC_RSLT_UNKNOWN;
}

}  // namespace qz::gnss
