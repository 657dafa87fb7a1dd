// The N4 binary logs, decoded into the library's output records.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "libs/file_io/little_endian.h"
#include "libs/gnss/core/binary_frame.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/publishers.h"
#include "libs/gnss/drivers/unicore_common/decoding.h"
#include "libs/gnss/drivers/unicore_n4/unicore_n4.h"

namespace qz::gnss {
namespace {

using namespace unicore;

constexpr double kDegToRad = 3.1415926535897932 / 180.0;
// Shortest frame the position decoders accept. It covers the bytes that solution_of picks out
// directly, up to offset 95, and the velocity block that starts at 96.
constexpr std::uint32_t kPositionBytes = 144;
constexpr std::uint32_t kBaseBytes = 61;
constexpr std::uint32_t kVersionBytes = 332;
constexpr std::uint32_t kVisibilityHeader = 40;
constexpr std::uint32_t kVisibilityRecord = 40;
// Shared by bestsatsb and rangeb: both begin their records at byte 28, right after the four-byte
// record count at offset 24 that bestsatsb reads here.
constexpr std::uint32_t kListHeader = 28;
constexpr std::uint32_t kUsageRecord = 16;
constexpr std::uint32_t kRangeRecord = 40;

struct DopLog {
  float gdop = 0, pdop = 0, tdop = 0, vdop = 0, hdop = 0, cutoff = 0;
};

struct BaseLog {
  std::uint32_t status = 0;
  double x = 0, y = 0, z = 0;
};

// What one log leaves behind for the next. rangeb fills cn0, bestsatsb fills used, and satvis2b
// joins both into its list; psrdopb and refstationb fill the DOP and base values that a later
// position log copies into its solution. The result of a log therefore depends on what was decoded
// before it.
struct DecoderState {
  Cn0Tables cn0{};
  UsedTable used{};
  DAT_STRUCT_DOP dop{};
  DopLog dop_log{};
  BaseLog base{};
  SvListAssembler satellites;
  std::uint32_t sat_num = 0;  // of the last published list
  // Milliseconds per raw period; rangeb divides the time of week by it.
  std::uint32_t raw_div = 1000;
  bool wide_fix = true;
  bool support_qzss = false;
  GNSS_BOARD_VER_STRUCT version{};
  bool version_known = false;
};

// A function-local static, built on the first call. Both ports decode into this one instance.
DecoderState& decoder() {
  static DecoderState state;
  return state;
}

// Fills the position, velocity, time and precision of a position log.
DAT_STRUCT_POSINFO position_of(const std::uint8_t* frame) {
  DAT_STRUCT_POSINFO info{};
  DAT_STRUCT_BLH& blh = info.blh;
  const std::uint16_t week = field<std::uint16_t>(frame, n4_header::kTimeWeek);
  const std::uint32_t msec = field<std::uint32_t>(frame, n4_header::kTimeMsec);
  read_position(frame + n4_header::kLength, blh);
  // read_position must have run before this, because the radians, the height and the quality are
  // derived from what it stored. lat and lon stay in degrees beside b and l in radians.
  blh.b = blh.lat * kDegToRad;
  blh.l = blh.lon * kDegToRad;
  // Ellipsoidal height is the height above the geoid plus the undulation: 50 m with an undulation
  // of -10 m gives 40 m.
  blh.h = blh.hgt + blh.undulation;
  blh.st = quality_of(blh.pos_type, blh.diff_age, decoder().wide_fix);
  blh.week = week;
  // Keeps the fraction of a second: 345600500 ms becomes 345600.5 s.
  blh.second_of_week = msec / 1000.0;

  DAT_STRUCT_VEL& vel = info.vel;
  // This offset counts from the start of the frame, not from the end of the header.
  read_velocity(frame + 96, vel);

  info.time = {week, msec};
  // Horizontal deviation from its two components: 0.03 and 0.04 give 0.05.
  const float hpre = std::hypot(blh.lat_dev, blh.lon_dev);
  info.pre.hpre = hpre;
  info.pre.vpre = blh.hgt_dev;
  // The three-dimensional deviation, scaled: a horizontal 0.05 and a vertical 0.12 give 0.13 *
  // 0.68 = 0.0884.
  info.pre.rms = std::hypot(hpre, blh.hgt_dev) * 0.68f;
  info.pre.xpre = blh.lat_dev;
  info.pre.ypre = blh.lon_dev;
  info.lag = whole_seconds(blh.diff_age);
  // Overrides the quality set above while the last published satellite list is empty or none has
  // been published, so it has to stay behind that assignment. pos_type is left alone, and the
  // solution record, which takes its quality from pos_type, is not affected.
  if (decoder().sat_num == 0) blh.st = POS_TYPE_UNKNOW;
  return info;
}

// Joins the decoded position with the last DOP and base logs; their fields are zero until those
// logs have arrived. It reads raw bytes without a length check, so callers must have tested the
// frame against kPositionBytes first.
DAT_STRUCT_SOL solution_of(const std::uint8_t* frame, const DAT_STRUCT_POSINFO& info) {
  const DecoderState& state = decoder();
  DAT_STRUCT_SOL sol{};
  sol.week = info.blh.week;
  sol.sow = info.blh.second_of_week;
  sol.m_nPosType = gga_quality_of(info.blh.pos_type);
  sol.m_nSolStat = static_cast<std::int32_t>(info.blh.p_sol_stat);
  sol.m_fLat = info.blh.b;
  sol.m_fLon = info.blh.l;
  sol.m_fHgt = info.blh.h;
  sol.m_nDatmId = static_cast<std::int32_t>(info.blh.datum_id);
  sol.m_fSigLat = info.blh.lat_dev;
  sol.m_fSigLon = info.blh.lon_dev;
  sol.m_fSigHgt = info.blh.hgt_dev;
  sol.m_nRefId = station_number(frame + 76);
  sol.m_fDiffAge = info.blh.diff_age;
  sol.m_fSolAge = info.vel.age;
  sol.m_nSats = info.blh.SVs;
  sol.m_nL1Sats = info.blh.solnSVs;
  sol.m_nL1Abv = frame[90];
  sol.m_nL2Abv = frame[91];
  sol.m_cExtSolStat = frame[93];
  sol.m_cGaBdSigMask = frame[94];
  sol.m_cGpsGloSigMask = frame[95];
  sol.m_fHdop = state.dop_log.hdop;
  // From pdop² = hdop² + vdop²: a pdop of 2.5 and an hdop of 1.5 give sqrt(6.25 - 2.25) = 2.
  sol.m_fVdop =
      std::sqrt(state.dop_log.pdop * state.dop_log.pdop - state.dop_log.hdop * state.dop_log.hdop);
  sol.m_fPosRms = static_cast<float>(info.pre.rms);
  sol.m_nRefStat = state.base.status;
  sol.m_fRefX = state.base.x;
  sol.m_fRefY = state.base.y;
  sol.m_fRefZ = state.base.z;
  sol.m_fCutOff = state.dop_log.cutoff;
  sol.m_fPdop = state.dop_log.pdop;
  sol.m_fTdop = state.dop_log.tdop;
  sol.m_fGdop = state.dop_log.gdop;
  return sol;
}

// Each row starts with the system number of the satvis2b log, then the lowest and highest PRN
// accepted. These numbers differ from those in kRanges: BDS is 6 here and 4 there, Galileo 5 and
// 3, QZSS 7 and 5. The same number indexes the used table, so it must also fit what
// used_satellites stores.
constexpr VisibilityRow kVisibility[] = {
    {0, 1, 32, 0, 0, GALAXY_GPS, SvListAssembler::kGps, kGpsL1, kGpsL2, kGpsL5, kNone, kNone},
    {1, 38, 61, 37, 37, GALAXY_GLO, SvListAssembler::kGlonass, kGloL1, kGloL2, kNone, kNone, kNone},
    {5, 1, 36, 0, 0, GALAXY_GALILEO, SvListAssembler::kGalileo, kGalE1, kGalE5a, kGalE5b, kNone,
     kNone},
    {6, 1, 64, 0, 0, GALAXY_BDS, SvListAssembler::kBds, kBdsB1, kBdsB2, kBdsB3, kBdsB1c, kBdsB2a},
    {7, 193, 202, 192, 0, GALAXY_QZSS, SvListAssembler::kQzss, kQzsL1, kQzsL2, kQzsL5, kNone,
     kNone},
};
// SBAS has no row in kVisibility; satvis2b only marks it as finished.
constexpr std::uint32_t kSbasSystem = 2;

// Keyed by the system and signal type found in a range record's status word. The pairs at the end
// of a row map a signal type to a C/N0 table, and several types may share one: GPS types 5, 9 and
// 17 go to kGpsL2. kEnd fills the unused pairs.
constexpr RangeRow kRanges[] = {
    {0,
     1,
     32,
     0,
     kLogError,
     "rangeb err GPS prn of gps",
     {{{0, kGpsL1}, {5, kGpsL2}, {9, kGpsL2}, {17, kGpsL2}, {6, kGpsL5}, {14, kGpsL5}}}},
    {1,
     38,
     61,
     37,
     kLogError,
     "rangeb err GLONASS prn of glos",
     {{{0, kGloL1}, {5, kGloL2}, kEnd, kEnd, kEnd, kEnd}}},
    {3,
     1,
     36,
     0,
     kLogDebug,
     "rangeb err GALILEO prn of gali",
     {{{1, kGalE1}, {2, kGalE1}, {6, kGalE5a}, {12, kGalE5a}, {16, kGalE5b}, {17, kGalE5b}}}},
    {4,
     1,
     64,
     0,
     kLogError,
     "err bds prn of bds",
     {{{0, kBdsB1}, {17, kBdsB2}, {21, kBdsB3}, {8, kBdsB1c}, {12, kBdsB2a}, kEnd}}},
    {5,
     193,
     202,
     192,
     kLogDebug,
     "rangeb err QZSS prn of qzss",
     {{{0, kQzsL1}, {9, kQzsL2}, {17, kQzsL2}, {27, kQzsL2}, {6, kQzsL5}, {14, kQzsL5}}}},
};

}  // namespace

// Handler for the binary sync rule. A result other than PRC_RSLT_SUC from the frame reader is
// passed on unchanged, and nothing is decoded. After that a failing decoder becomes
// PRC_RSLT_UNKNOWN, while a frame whose id has no decoder still counts as a success.
PRC_RSLT unicore_n4_prc_binary(FrameInput& input) {
  BinaryFrame frame{};
  const PRC_RSLT read = read_binary_frame(input, kN4Framing, frame);
  if (read != PRC_RSLT_SUC) return read;
  const QZ_INT32 result =
      unicore_n4_process_msgid(frame.id, input.message, frame.length, input.source);
  return result == -1 ? PRC_RSLT_UNKNOWN : PRC_RSLT_SUC;
}

// The source parameter is unnamed because the port makes no difference here: id 2118 goes to the
// full position decoder from either one.
QZ_INT32 unicore_n4_process_msgid(std::uint32_t msgid, const std::uint8_t* frame,
                                  std::uint32_t length, GNSS_DATA_SOURCE_ENUM) {
  if (frame == nullptr) {
    GNSS_LOG(kLogError,
             "unicore_n4_process_msgid@ msgid < 0 || msgbuf == NULL || msglength < 0 err\n");
    return -1;
  }
  switch (msgid) {
    case 12:
      return unicore_n4_prc_rangeb(frame, length);
    case 37:
      return unicore_n4_prc_version(frame, length);
    // The four ephemeris ids share a decoder that forwards the frame as it is, so their layouts
    // need no distinction here.
    case 106:
    case 107:
    case 108:
    case 109:
      return unicore_n4_prc_rawephemb(frame, length);
    case 173:
      return unicore_n4_prc_psrdopb(frame, length);
    case 176:
      return unicore_n4_prc_refstationb(frame, length);
    case 240:
      return unicore_n4_prc_bestxyzb(frame, length);
    case 1041:
      return unicore_n4_prc_bestsatsb(frame, length);
    case 1042:
      return unicore_n4_prc_satvis2b(frame, length);
    case 2118:
      return unicore_n4_prc_bestposb(frame, length);
    default:
      // Returns 0 rather than -1, so an unexpected log is reported but does not turn into a
      // decoding failure in unicore_n4_prc_binary.
      GNSS_LOG(kLogError, "err msgid [ %u ]\n", msgid);
      return 0;
  }
}

QZ_INT32 unicore_n4_prc_bestposb(const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr || !long_enough(length, kPositionBytes)) return -1;
  const DAT_STRUCT_POSINFO info = position_of(frame);
  // The chain stops at the first record that cannot be published. Records before it are already
  // out, and the DOP and solution records are then skipped.
  if (!published(DAT_ID_BLH, &info.blh, sizeof info.blh) ||
      !published(DAT_ID_VEL, &info.vel, sizeof info.vel) ||
      !published(DAT_ID_TIME, &info.time, sizeof info.time) ||
      !published(DAT_ID_PRE, &info.pre, sizeof info.pre) ||
      !published(DAT_ID_POSINFO, &info, sizeof info)) {
    return -1;
  }
  const DAT_STRUCT_DOP dop = decoder().dop;
  // A zero pdop means that no usable DOP log has been decoded yet, so one is requested. The
  // request is repeated with each position log until a value arrives; meanwhile the copy taken
  // above is published with what it holds.
  if (dop.pdop == 0.0f) unicore_n4_set_psrdop(DAT_FRQ_5HZ);
  if (!published(DAT_ID_DOP, &dop, sizeof dop)) return -1;
  const DAT_STRUCT_SOL sol = solution_of(frame, info);
  return published(DAT_ID_SOL, &sol, sizeof sol) ? 0 : -1;
}

// Publishes the solution record alone, without the separate position, velocity, time, precision
// and DOP records of unicore_n4_prc_bestposb.
QZ_INT32 unicore_n4_prc_vip_bestposb(const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr || !long_enough(length, kPositionBytes)) return -1;
  const DAT_STRUCT_SOL sol = solution_of(frame, position_of(frame));
  return published(DAT_ID_SOL, &sol, sizeof sol) ? 0 : -1;
}

// Stores the values without publishing them; the next position log sends them out.
QZ_INT32 unicore_n4_prc_psrdopb(const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr || !long_enough(length, 66)) return -1;
  const std::uint16_t satellites = field<std::uint16_t>(frame, 64);
  // The count sits in the last two of the 66 fixed bytes, hence two checks. Each satellite adds
  // two bytes: 10 satellites need 86.
  if (!long_enough(length, 66 + 2ull * satellites)) return -1;
  DecoderState& state = decoder();
  DopLog& log = state.dop_log;
  log.gdop = field<float>(frame, 28);
  log.pdop = field<float>(frame, 32);
  log.tdop = field<float>(frame, 36);
  log.vdop = field<float>(frame, 40);
  log.hdop = field<float>(frame, 44);
  log.cutoff = field<float>(frame, 56);
  // The third value is computed from pdop and hdop as in solution_of; the vdop received in the log
  // stays in dop_log.
  state.dop = {log.pdop, log.hdop, std::sqrt(log.pdop * log.pdop - log.hdop * log.hdop), log.tdop};
  return 0;
}

// Stores the status and coordinates before publishing, so later solution records carry them even
// when this publication fails. The published record has the coordinates without the status.
QZ_INT32 unicore_n4_prc_refstationb(const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr || !long_enough(length, kBaseBytes)) return -1;
  BaseLog& base = decoder().base;
  base = {field<std::uint32_t>(frame, 24), field<double>(frame, 28), field<double>(frame, 36),
          field<double>(frame, 44)};
  const DAT_STRUCT_BASE_POSITION position{base.x, base.y, base.z};
  return published(DAT_ID_BASE_POSITION, &position, sizeof position) ? 0 : -1;
}

QZ_INT32 unicore_n4_prc_bestxyzb(const std::uint8_t* frame, std::uint32_t length) {
  return unicore::publish_xyz(frame, length, n4_header::kLength);
}

QZ_INT32 unicore_n4_prc_bestsatsb(const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr || !long_enough(length, kListHeader)) return -1;
  const std::uint32_t count = field<std::uint32_t>(frame, 24);
  // Computed in 64 bits, since the count comes from the frame: 0x10000000 records of 16 bytes
  // would wrap to 0 in 32 bits and pass the check.
  if (!long_enough(length, kListHeader + static_cast<std::uint64_t>(kUsageRecord) * count)) {
    return -1;
  }
  // Replaces the whole table, so satellites missing from this log lose their mark. satvis2b uses
  // the result in the lists it builds afterwards.
  decoder().used = used_satellites(frame, kListHeader, count, kSvSlots);
  return 0;
}

// A message describes one system, so the list of an epoch is put together over several calls, and
// the assembler keeps the parts between them.
QZ_INT32 unicore_n4_prc_satvis2b(const std::uint8_t* frame, std::uint32_t length) {
  VisibilityHead head;
  if (!visibility_head(frame, length, kVisibilityHeader, kVisibilityRecord, head)) return -1;
  const auto [system, visible, count] = head;
  DecoderState& state = decoder();
  SvListAssembler& list = state.satellites;
  // Must come before reserve, done, add and finish, which work on the epoch named here.
  list.begin_epoch(field<std::uint16_t>(frame, n4_header::kTimeWeek),
                   field<std::uint32_t>(frame, n4_header::kTimeMsec));
  if (!list.reserve(count)) return -1;

  // The records are not read, yet the system is marked as finished so that the assembler can count
  // it as handled.
  if (system == kSbasSystem) {
    if (!list.done(SvListAssembler::kSbas)) list.finish(SvListAssembler::kSbas, visible);
  }
  for (const VisibilityRow& row : kVisibility) {
    // A repeated message for a system that is already done adds no duplicates.
    if (row.system != system || list.done(row.list_system)) continue;
    // With visible at zero no record is read, but finish below still runs, so an empty system is
    // completed too.
    for (std::uint32_t i = 0; visible && i < count; ++i) {
      const std::uint8_t* record = frame + kVisibilityHeader + kVisibilityRecord * i;
      const std::uint32_t prn = field<std::uint16_t>(record, 2);
      // A PRN outside the row's range costs one satellite; the rest of the message is still used.
      if (prn < row.min_prn || prn > row.max_prn) {
        GNSS_LOG(kLogError, "satvis2b prn err[%u] of system %u\n", prn, system);
        continue;
      }
      // C/N0 comes from earlier rangeb logs and the usage mark from the last bestsatsb, so both
      // are as recent as those logs.
      list.add(row.list_system,
               satellite_of(row, prn, field<double>(record, 8), field<double>(record, 16),
                            state.cn0, state.used[row.system]));
    }
    list.finish(row.list_system, visible);
  }

  // Runs after every accepted message, also for a system without a row. sat_num is the value that
  // position_of tests for zero.
  return publish_satellites(list, state.support_qzss, state.sat_num);
}

// Does two jobs: it stores the C/N0 values for the next satellite list, then publishes the
// untouched frame as raw data.
QZ_INT32 unicore_n4_prc_rangeb(const std::uint8_t* frame, std::uint32_t length) {
  std::uint32_t count = 0;
  if (!range_count(frame, length, kListHeader, kRangeRecord, count)) return -1;
  DecoderState& state = decoder();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = frame + kListHeader + kRangeRecord * i;
    const std::uint32_t prn = field<std::uint16_t>(record, 2);
    const std::uint32_t status = field<std::uint32_t>(record, 36);
    // The system is in bits 16 to 18 and the signal type in bits 21 to 25. A status of 0x02240000
    // gives system 4 and type 17, which kRanges maps to kBdsB2.
    const std::uint32_t system = (status >> 16) & 0x7;
    const std::uint32_t type = (status >> 21) & 0x1F;
    // The field holds hundredths: 4550 becomes 45.5.
    store_cn0(kRanges, system, type, prn, field<std::uint16_t>(record, 28) / 100.0f, state.cn0);
  }
  const std::uint32_t msec = field<std::uint32_t>(frame, n4_header::kTimeMsec);
  // The last argument numbers the raw period within the week: 345600400 ms at a divisor of 200
  // gives 1728002.
  return publish_in_pieces(DAT_ID_RAW, frame, length, msec / state.raw_div) == 0 ? 0 : -1;
}

QZ_INT32 unicore_n4_prc_rawephemb(const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr) return -1;
  return published(DAT_ID_EPH, frame, length) ? 0 : -1;
}

QZ_INT32 unicore_n4_prc_version(const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr || !long_enough(length, kVersionBytes)) return -1;
  DecoderState& state = decoder();
  const std::uint8_t* psn = frame + 190;
  // The serial number is what follows the first dash: "AB-123" yields "123". The scan ends at a
  // NUL or after 66 bytes, where the hardware version begins at offset 256; without a dash the
  // stored serial number stays as it was.
  for (std::size_t i = 0; i < 66 && psn[i] != '\0'; ++i) {
    if (psn[i] == '-') {
      copy_text(state.version.gnss_sn, psn + i + 1, 66 - i - 1);
      break;
    }
  }
  build_number_text(state.version.gnss_cord_version, frame + 28);
  copy_text(state.version.gnss_hard_version, frame + 256, 33);
  state.version_known = true;
  // Set by any version log that is long enough; until then publish_satellites is told that QZSS is
  // not supported.
  state.support_qzss = true;
  // One version log is enough, so the receiver is asked to stop sending it.
  unicore_n4_set_version(DAT_FRQ_OFF);
  return 0;
}

// Leaves the output untouched and returns -1 until a version log has been decoded.
QZ_INT32 qz_gnss_get_version_unicore_n4(GNSS_BOARD_VER_STRUCT* out) {
  if (out == nullptr || !decoder().version_known) return -1;
  *out = decoder().version;
  return 0;
}

void device_set_unicore_n4_rawdiv(DAT_FRQ rate) {
  // Milliseconds between raw records: 100 at 10 Hz and 200 at 5 Hz. Any other rate, including off,
  // falls back to 1000.
  decoder().raw_div = rate == DAT_FRQ_10HZ ? 100 : rate == DAT_FRQ_5HZ ? 200 : 1000;
}

void device_set_unicore_n4_wide_fix(QZ_BOOL enable) { decoder().wide_fix = enable != 0; }

QZ_INT32 qz_gnss_set_wide_fix_unicore_n4(QZ_BOOL enable) {
  device_set_unicore_n4_wide_fix(enable);
  return 0;
}

// Zeroes the C/N0 values alone; the usage table and the satellite list keep their contents.
void reset_unicore_n4_svnr_list() {
  for (auto& list : decoder().cn0) list.fill(0.0f);
}

}  // namespace qz::gnss
