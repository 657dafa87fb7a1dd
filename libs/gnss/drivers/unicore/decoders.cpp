// The older Unicore logs, decoded into the library's output records.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libs/gnss/core/binary_frame.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/publishers.h"
#include "libs/gnss/drivers/unicore/unicore.h"
#include "libs/gnss/drivers/unicore_common/decoding.h"

namespace qz::gnss {
namespace {

using namespace unicore;

// Decodes binary Unicore logs into the library's records and publishes them. A frame is read by
// one of the two entry functions, then unicore_process_msgid selects a decoder by message id. The
// decoders share one DecoderState: range logs leave signal strengths, usage logs leave the used
// satellites, and DOP and base station logs leave their last values. Satellite lists and positions
// are completed from that state, so their content depends on which logs came before. Some decoders
// also write back to the receiver to request a log they lack or to stop one they no longer need.
constexpr double kDegToRad = 3.1415926535897932 / 180.0;
constexpr BinaryFraming kFraming{
    binary_header::kLength, true, 255, binary_header::kNumber, binary_header::kBodyLength,
    kMessageBytes + 1};
// Minimum frame lengths, header included. Position reads up to frame[99], so 100 bytes is the
// least it can accept; raise the matching constant when a decoder reads further.
constexpr std::uint32_t kPositionBytes = 100;
constexpr std::uint32_t kVelocityBytes = 72;
constexpr std::uint32_t kDopBytes = 60;
constexpr std::uint32_t kBaseBytes = 81;
constexpr std::uint32_t kHeadingBytes = 72;
constexpr std::uint32_t kVersionBytes = 332;
constexpr std::uint32_t kRangeHeader = 32;
// The last field read from a record is the four-byte status word at offset 40, which ends exactly
// at 44.
constexpr std::uint32_t kRangeRecord = 44;
constexpr std::uint32_t kVisibilityRecord = 40;
constexpr std::uint32_t kSatvisHeader = 40;
constexpr std::uint32_t kSatvis2Header = 44;
constexpr std::uint32_t kUsageHeader = 32;
constexpr std::uint32_t kUsageRecord = 16;
constexpr std::uint32_t kUsedNumbers = 64;
constexpr std::uint32_t kMaxSatvis = 64;
constexpr long kFirstBuildWithQzss = 21810;
// Must exceed the largest GSA number looked up: BDS on old boards reaches 197.
constexpr std::uint32_t kGsaSlots = 200;

// Pseudorange DOP values kept for the solution record, which needs more of them than
// DAT_STRUCT_DOP holds.
struct DopLog {
  float gdop = 0, pdop = 0, hdop = 0, tdop = 0, cutoff = 0;
};

// The last base station log, kept because each later solution record repeats it.
struct BaseLog {
  std::uint32_t status = 0;
  double x = 0, y = 0, z = 0;
  std::uint32_t health = 0;
  std::uint32_t station_type = 0;
};

struct DecoderState {
  Cn0Tables cn0{};
  UsedTable used{};
  DAT_STRUCT_DOP psr{};
  DAT_STRUCT_DOP rtk{};
  DopLog psr_log{};
  BaseLog base{};
  SvListAssembler satellites;
  // Zero until a satellite list has been handled. Positions are graded as unknown until then.
  std::uint32_t sat_num = 0;
  GNSS_STATUS_INFO status{};
  // Milliseconds between raw epochs, 1000 being 1 Hz.
  std::uint32_t raw_div = 1000;
  bool wide_fix = true;
  // Raised by the version log and not lowered again.
  bool support_qzss = false;
  GNSS_BOARD_VER_STRUCT version{};
  bool version_known = false;
};

// One decoder state for frames from all ports, built on first use.
DecoderState& decoder() {
  static DecoderState state;
  return state;
}

bool old_dialect() { return library().board.boardtype < GNSS_BOARD_TYPE__UB482; }

std::uint16_t week_of(const std::uint8_t* frame) {
  return field<std::uint16_t>(frame, binary_header::kGpsWeek);
}
std::uint32_t msec_of(const std::uint8_t* frame) {
  return field<std::uint32_t>(frame, binary_header::kMillisecs);
}

// Tells whether a position takes its DOP values from the RTK log or from the pseudorange log.
bool rtk_solution(std::uint32_t pos_type) {
  return pos_type == 32 || pos_type == 34 || pos_type == 48 || pos_type == 49 || pos_type == 50;
}

DAT_STRUCT_DOP dop_of(const std::uint8_t* frame, DopLog* log) {
  const float pdop = field<float>(frame, 32);
  const float hdop = field<float>(frame, 36);
  if (log)
    *log = {field<float>(frame, 28), pdop, hdop, field<float>(frame, 44), field<float>(frame, 48)};
  // The vertical part follows from PDOP² = HDOP² + VDOP²: a PDOP of 2.5 with an HDOP of 1.5 gives
  // 2.0.
  return {pdop, hdop, std::sqrt(pdop * pdop - hdop * hdop), field<float>(frame, 44)};
}

// Rows are chosen by the system number of the satvis2 log, which differs from the one in the range
// status word: BDS is 6 here but 4 in kRanges. PRN limits are inclusive, and the base turns a PRN
// into a table index, so GLONASS 38 to 61 becomes 1 to 24.
constexpr VisibilityRow kVisibility[] = {
    {0, 1, 32, 0, 0, GALAXY_GPS, SvListAssembler::kGps, kGpsL1, kGpsL2, kGpsL5, kNone, kNone},
    {1, 38, 61, 37, 37, GALAXY_GLO, SvListAssembler::kGlonass, kGloL1, kGloL2, kNone, kNone, kNone},
    {5, 1, 38, 0, 0, GALAXY_GALILEO, SvListAssembler::kGalileo, kGalE1, kGalE5a, kGalE5b, kNone,
     kNone},
    {6, 1, 63, 0, 0, GALAXY_BDS, SvListAssembler::kBds, kBdsB1, kBdsB2, kBdsB3, kBdsB1c, kBdsB2a},
    {7, 193, 197, 192, 0, GALAXY_QZSS, SvListAssembler::kQzss, kQzsL1, kQzsL2, kQzsL5, kNone,
     kNone},
};
// Has no row above, as SBAS satellites are not listed; the number is needed only to mark the
// system as received.
constexpr std::uint32_t kSbasSystem = 2;

// The old dialect's single list: the usage flags come from the GSA table.
struct OldVisibilityRow {
  VisibilityRow row;
  // GLONASS PRN 38 plus 27 gives GSA number 65; GPS and BDS numbers are the same in both.
  std::int32_t gsa_offset;  // GSA number = PRN + offset
};
// Old records are matched by PRN alone, so the three ranges must not overlap. BDS 161 to 197
// becomes index 1 to 37.
constexpr OldVisibilityRow kOldVisibility[] = {
    {{0, 1, 32, 0, 0, GALAXY_GPS, SvListAssembler::kGps, kGpsL1, kGpsL2, kNone, kNone, kNone}, 0},
    {{0, 38, 61, 37, 37, GALAXY_GLO, SvListAssembler::kGlonass, kGloL1, kGloL2, kNone, kNone,
      kNone},
     27},
    {{0, 161, 197, 160, 160, GALAXY_BDS, SvListAssembler::kBds, kBdsB1, kBdsB2, kBdsB3, kNone,
      kNone},
     0},
};

// New dialect: by signal type. Old dialect: GPS and GLONASS by tracking state, BDS by signal type.
constexpr RangeRow kRanges[] = {
    {0,
     1,
     32,
     0,
     kLogDebug,
     "err prn of gps",
     {{{0, kGpsL1}, {5, kGpsL2}, {9, kGpsL2}, {17, kGpsL2}, {6, kGpsL5}, {14, kGpsL5}}}},
    {1,
     38,
     61,
     37,
     kLogDebug,
     "err prn of glos",
     {{{0, kGloL1}, {5, kGloL2}, kEnd, kEnd, kEnd, kEnd}}},
    {3,
     1,
     38,
     0,
     kLogDebug,
     "err prn of glos",
     {{{1, kGalE1}, {2, kGalE1}, {6, kGalE5a}, {12, kGalE5a}, {16, kGalE5b}, {17, kGalE5b}}}},
    {4,
     1,
     63,
     0,
     kLogDebug,
     "err prn of bds",
     {{{0, kBdsB1}, {17, kBdsB2}, {21, kBdsB3}, {8, kBdsB1c}, {12, kBdsB2a}, kEnd}}},
    {5,
     193,
     197,
     192,
     kLogDebug,
     "err prn of qzss",
     {{{0, kQzsL1}, {9, kQzsL2}, {17, kQzsL2}, {27, kQzsL2}, {6, kQzsL5}, {14, kQzsL5}}}},
};
// The first number of each pair is compared with the tracking state for GPS and GLONASS but with
// the signal type for BDS; prc_rangeb picks which one to pass.
constexpr RangeRow kOldRanges[] = {
    {0,
     1,
     32,
     0,
     kLogDebug,
     "err prn of gps",
     {{{4, kGpsL1}, {11, kGpsL2}, kEnd, kEnd, kEnd, kEnd}}},
    {1,
     38,
     61,
     37,
     kLogDebug,
     "err prn of glonass",
     {{{4, kGloL1}, {11, kGloL2}, kEnd, kEnd, kEnd, kEnd}}},
    {4,
     161,
     197,
     160,
     kLogDebug,
     "err prn of bds",
     {{{0, kBdsB1}, {17, kBdsB2}, {21, kBdsB3}, kEnd, kEnd, kEnd}}},
};

// Fills the position, time, precision and DOP records and finally the combined solution,
// publishing in that order. The first refused publication ends the work with -1, so later records
// are then missing for this epoch.
QZ_INT32 prc_bestposb(const std::uint8_t* frame, std::uint32_t length) {
  if (!long_enough(length, kPositionBytes)) return -1;
  DecoderState& state = decoder();
  DAT_STRUCT_POSINFO info{};
  // Refers into info, so the values derived below reach both the single position record and the
  // combined one.
  DAT_STRUCT_BLH& blh = info.blh;
  read_position(frame + binary_header::kLength, blh);
  blh.b = blh.lat * kDegToRad;
  blh.l = blh.lon * kDegToRad;
  // Adds the undulation to the logged height, while hgt keeps the value as received.
  blh.h = blh.hgt + blh.undulation;
  blh.st = quality_of(blh.pos_type, blh.diff_age, state.wide_fix);
  blh.week = week_of(frame);
  blh.second_of_week = msec_of(frame) / 1000.0;
  // Copied from the last DOP log of the matching kind, which may belong to an earlier epoch.
  const DAT_STRUCT_DOP dop = rtk_solution(blh.pos_type) ? state.rtk : state.psr;
  info.time = {week_of(frame), msec_of(frame)};
  const float hpre = std::hypot(blh.lat_dev, blh.lon_dev);
  // Deviations of 0.03 north, 0.04 east and 0.12 up give 0.05 horizontally and 0.13 in space, and
  // 0.13 x 0.68 = 0.0884 is stored as the rms.
  info.pre = {blh.hgt_dev, hpre, std::hypot(hpre, blh.hgt_dev) * 0.68f, blh.lat_dev, blh.lon_dev};
  info.lag = whole_seconds(blh.diff_age);
  // Overrides the graded quality while no satellite list is known. The solution record below is
  // not affected, as it takes its type from pos_type.
  if (state.sat_num == 0) blh.st = POS_TYPE_UNKNOW;
  state.status.postype = blh.st;
  if (!published(DAT_ID_BLH, &blh, sizeof blh) ||
      !published(DAT_ID_TIME, &info.time, sizeof info.time) ||
      !published(DAT_ID_PRE, &info.pre, sizeof info.pre) ||
      !published(DAT_ID_POSINFO, &info, sizeof info)) {
    return -1;
  }
  // A PDOP of zero means that no DOP log has arrived yet, so both are requested again with each
  // position until one does. The zero record is still published.
  if (dop.pdop == 0.0f) {
    unicore_set_psrdopb(DAT_FRQ_1HZ);
    unicore_set_rtkdopb(DAT_FRQ_5HZ);
  }
  if (!published(DAT_ID_DOP, &dop, sizeof dop)) return -1;

  // The solution record uses the pseudorange DOP values even when the DOP record above came from
  // the RTK log.
  const DopLog& psr = state.psr_log;
  DAT_STRUCT_SOL sol{};
  sol.week = blh.week;
  sol.sow = blh.second_of_week;
  sol.m_nPosType = gga_quality_of(blh.pos_type);
  sol.m_nSolStat = static_cast<std::int32_t>(blh.p_sol_stat);
  sol.m_fLat = blh.b;
  sol.m_fLon = blh.l;
  sol.m_fHgt = blh.h;
  sol.m_nDatmId = static_cast<std::int32_t>(blh.datum_id);
  sol.m_fSigLat = blh.lat_dev;
  sol.m_fSigLon = blh.lon_dev;
  sol.m_fSigHgt = blh.hgt_dev;
  sol.m_nRefId = station_number(frame + 80);
  sol.m_fDiffAge = blh.diff_age;
  sol.m_fSolAge = blh.sol_age;
  sol.m_nSats = blh.SVs;
  sol.m_nL1Sats = blh.solnSVs;
  sol.m_nL1Abv = frame[94];
  sol.m_nL2Abv = frame[95];
  sol.m_cExtSolStat = frame[97];
  sol.m_cGaBdSigMask = frame[98];
  sol.m_cGpsGloSigMask = frame[99];
  sol.m_fHdop = psr.hdop;
  sol.m_fVdop = std::sqrt(psr.pdop * psr.pdop - psr.hdop * psr.hdop);
  sol.m_fPosRms = static_cast<float>(info.pre.rms);
  // Base data comes from the last reference station log and stays zero until one has arrived.
  sol.m_nRefStat = state.base.status;
  sol.m_fRefX = state.base.x;
  sol.m_fRefY = state.base.y;
  sol.m_fRefZ = state.base.z;
  sol.m_nRefSvh = state.base.health;
  sol.m_nDiffType = state.base.station_type;
  sol.m_fCutOff = psr.cutoff;
  sol.m_fPdop = psr.pdop;
  sol.m_fTdop = psr.tdop;
  sol.m_fGdop = psr.gdop;
  return published(DAT_ID_SOL, &sol, sizeof sol) ? 0 : -1;
}

QZ_INT32 prc_bestvelb(const std::uint8_t* frame, std::uint32_t length) {
  if (!long_enough(length, kVelocityBytes)) return -1;
  DAT_STRUCT_VEL vel{};
  read_velocity(frame + binary_header::kLength, vel);
  return published(DAT_ID_VEL, &vel, sizeof vel) ? 0 : -1;
}

QZ_INT32 prc_bestxyzb(const std::uint8_t* frame, std::uint32_t length) {
  return unicore::publish_xyz(frame, length, binary_header::kLength);
}

QZ_INT32 prc_headingb(const std::uint8_t* frame, std::uint32_t length) {
  if (!long_enough(length, kHeadingBytes)) return -1;
  const DAT_STRUCT_HEADING_INFO heading{field<float>(frame, 40), field<float>(frame, 44)};
  return published(DAT_ID_HEADING, &heading, sizeof heading) ? 0 : -1;
}

// Keeps the base station for later solution records and publishes its coordinates. The three
// non-coordinate values are read as 64-bit fields, of which the low 32 bits are kept.
QZ_INT32 prc_refstationb(const std::uint8_t* frame, std::uint32_t length) {
  if (!long_enough(length, kBaseBytes)) return -1;
  BaseLog& base = decoder().base;
  base = {static_cast<std::uint32_t>(field<std::uint64_t>(frame, 28)),
          field<double>(frame, 36),
          field<double>(frame, 44),
          field<double>(frame, 52),
          static_cast<std::uint32_t>(field<std::uint64_t>(frame, 60)),
          static_cast<std::uint32_t>(field<std::uint64_t>(frame, 68))};
  const DAT_STRUCT_BASE_POSITION position{base.x, base.y, base.z};
  return published(DAT_ID_BASE_POSITION, &position, sizeof position) ? 0 : -1;
}

// Stores the signal strength of each record for the satellite lists, then publishes the whole
// frame unchanged as raw data.
QZ_INT32 prc_rangeb(const std::uint8_t* frame, std::uint32_t length) {
  std::uint32_t count = 0;
  if (!range_count(frame, length, kRangeHeader, kRangeRecord, count)) return -1;
  DecoderState& state = decoder();
  const bool old = old_dialect();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = frame + kRangeHeader + kRangeRecord * i;
    const std::uint32_t prn = field<std::uint16_t>(record, 0);
    const std::uint32_t status = field<std::uint32_t>(record, 40);
    // System, signal and tracking state are bit fields of one word. 0x00A10004 gives system 1,
    // signal 5 and tracking state 4, which kRanges files under GLONASS L2 by signal and kOldRanges
    // under GLONASS L1 by tracking state.
    const std::uint32_t system = (status >> 16) & 0x7;
    const std::uint32_t signal = (status >> 21) & 0x1F;
    const std::uint32_t tracking = status & 0x1F;
    const float cn0 = field<float>(record, 32);
    if (old) {
      // Old boards are matched by signal type for BDS, system 4, and by tracking state for the
      // others.
      store_cn0(kOldRanges, system, system == 4 ? signal : tracking, prn, cn0, state.cn0);
    } else {
      store_cn0(kRanges, system, signal, prn, cn0, state.cn0);
    }
  }
  // Numbers the epoch within the week: 12400 ms at an interval of 200 ms gives 62. The test avoids
  // a division by zero.
  const std::uint32_t cnt = state.raw_div == 0 ? 0 : msec_of(frame) / state.raw_div;
  return publish_in_pieces(DAT_ID_RAW, frame, length, cnt) == 0 ? 0 : -1;
}

QZ_INT32 prc_bestsatsb(const std::uint8_t* frame, std::uint32_t length) {
  if (!long_enough(length, kUsageHeader)) return -1;
  const std::uint32_t count = field<std::uint32_t>(frame, 28);
  // The count comes from the frame itself. The 64-bit product keeps a huge count from wrapping
  // round to a small length that would pass, and the extra 4 leaves room for bytes after the
  // records.
  if (!long_enough(length, kUsageHeader + 4 + static_cast<std::uint64_t>(kUsageRecord) * count)) {
    return -1;
  }
  // Replaces the whole table, so satellites missing from this log are no longer marked as used.
  decoder().used = used_satellites(frame, kUsageHeader, count, kUsedNumbers);
  return 0;
}

// Builds the complete satellite list of an old board from one frame, with strengths from earlier
// range logs and usage marks from GSA.
QZ_INT32 prc_satvisb(const std::uint8_t* frame, std::uint32_t length) {
  DecoderState& state = decoder();
  std::array<QZ_UINT32, kGsaSlots> gsa{};
  if (common_prc_get_svprn_from_gsa(gsa.data()) != 0) {
    // The list is still published without the GSA numbers; only the usage marks suffer.
    GNSS_LOG(kLogDebug, "get sv prn from gsa failed...\n");
  }
  std::uint32_t count = 0;
  if (!visibility_count(frame, length, kSatvisHeader, kVisibilityRecord, kMaxSatvis, count))
    return -1;
  DAT_STRUCT_SV_TRACK list{};
  std::uint32_t entries = 0;
  bool any_used = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = frame + kSatvisHeader + kVisibilityRecord * i;
    // Read as signed and compared as signed, so a negative number matches no row and is dropped.
    const std::int32_t prn = field<std::int16_t>(record, 0);
    for (const auto& [row, gsa_offset] : kOldVisibility) {
      if (prn < static_cast<std::int32_t>(row.min_prn) ||
          prn > static_cast<std::int32_t>(row.max_prn)) {
        continue;
      }
      UsedSatellites used{};
      const std::uint32_t index = static_cast<std::uint32_t>(prn) - row.index_base;
      const std::uint32_t number = static_cast<std::uint32_t>(prn + gsa_offset);
      // Usage is looked up by GSA number but stored by table index, where satellite_of gets it:
      // PRN 38 reads gsa[65] and sets used[1].
      used.used[index] = number < kGsaSlots && gsa[number] == 1;
      SV_INFO satellite =
          satellite_of(row, static_cast<std::uint32_t>(prn), field<double>(record, 8),
                       field<double>(record, 16), state.cn0, used);
      // The old signal tables have no B1C or B2A rows, so these two are always cleared.
      satellite.B1C = satellite.B2A = 0;
      any_used = any_used || satellite.use;
      list.sv_info[entries++] = satellite;
      if (row.type == GALAXY_GPS) ++list.gps_num;
      if (row.type == GALAXY_GLO) ++list.glo_num;
      if (row.type == GALAXY_BDS) ++list.bds_num;
      // A record yields at most one entry, which keeps the list no longer than the record count.
      break;
    }
  }
  // With no satellite in use the GSA sentence is probably not being sent, so it is requested
  // again.
  if (!any_used) unicore_set_gsa(DAT_FRQ_1HZ);
  if (!published(DAT_ID_SV_TRACK, &list, sizeof list)) return -1;
  state.sat_num = entries;  // so that positions on these boards carry their quality
  return 0;
}

// Each frame carries one satellite system. The assembler gathers the systems of an epoch, and
// publish_satellites is called after each frame with what has been collected.
QZ_INT32 prc_satvis2b(const std::uint8_t* frame, std::uint32_t length) {
  VisibilityHead head;
  if (!visibility_head(frame, length, kSatvis2Header, kVisibilityRecord, head)) return -1;
  const auto [system, visible, count] = head;
  DecoderState& state = decoder();
  SvListAssembler& list = state.satellites;
  // Must come before the done() checks, which refer to the epoch named by this week and time.
  list.begin_epoch(week_of(frame), msec_of(frame));
  if (!list.reserve(count)) return -1;
  bool known = system == kSbasSystem;
  // No SBAS satellites are added; the system is only marked as received.
  if (system == kSbasSystem && !list.done(SvListAssembler::kSbas)) {
    list.finish(SvListAssembler::kSbas, visible);
  }
  for (const VisibilityRow& row : kVisibility) {
    if (row.system != system) continue;
    known = true;
    // A second frame for a system already finished in this epoch adds nothing, which prevents
    // double entries.
    if (list.done(row.list_system)) break;
    // When the log says that nothing is visible the records are skipped, but the system is still
    // finished below so that it counts as received.
    for (std::uint32_t i = 0; visible && i < count; ++i) {
      const std::uint8_t* record = frame + kSatvis2Header + kVisibilityRecord * i;
      const std::uint32_t prn = field<std::uint16_t>(record, 2);
      if (prn < row.min_prn || prn > row.max_prn) continue;
      list.add(row.list_system,
               satellite_of(row, prn, field<double>(record, 8), field<double>(record, 16),
                            state.cn0, state.used[row.system]));
    }
    list.finish(row.list_system, visible);
  }
  if (!known) GNSS_LOG(kLogError, "other sat system type satvis2_log.sate_system :%u\n", system);
  return publish_satellites(list, state.support_qzss, state.sat_num);
}

// Reads the serial number, build and hardware version, then stops the log. Old boards are skipped
// with success, so their version stays unknown to the getter.
QZ_INT32 prc_version(const std::uint8_t* frame, std::uint32_t length) {
  if (old_dialect()) return 0;
  if (!long_enough(length, kVersionBytes)) return -1;
  DecoderState& state = decoder();
  const std::uint8_t* psn = frame + 190;
  // Scans at most 66 bytes for the first dash and takes what follows as the serial number:
  // "ABC-123" gives "123". Without a dash the stored serial number is left as it was.
  for (std::size_t i = 0; i < 66 && psn[i] != '\0'; ++i) {
    if (psn[i] == '-') {
      copy_text(state.version.gnss_sn, psn + i + 1, 66 - i - 1);
      break;
    }
  }
  char build[64];
  build_number_text(build, frame + 28);
  GNSS_LOG(kLogDebug, "version_num: %s\n", build);
  // Build 21810 itself already qualifies. Text that does not begin with a number converts to 0 and
  // leaves the flag alone.
  if (std::strtol(build, nullptr, 10) >= kFirstBuildWithQzss) state.support_qzss = true;
  copy_text(state.version.gnss_hard_version, frame + 256, 33);
  std::memcpy(state.version.gnss_cord_version, build, sizeof build);
  // Set after all fields are filled, since the getter hands out the structure once this is true.
  state.version_known = true;
  // Start-up requests this log every second; one decoded frame is enough.
  unicore_set_version(DAT_FRQ_OFF);
  return 0;
}

}  // namespace

PRC_RSLT unicore_prc_binary(FrameInput& input) {
  BinaryFrame frame{};
  const PRC_RSLT read = read_binary_frame(input, kFraming, frame);
  // Any other result of the frame reader goes back unchanged, and nothing is decoded.
  if (read != PRC_RSLT_SUC) return read;
  return unicore_process_msgid(frame.id, input.message, frame.length, input.source) == -1
             ? PRC_RSLT_UNKNOWN
             : PRC_RSLT_SUC;
}

// Same path as above for frames read with the N4 framing, which end up in the same dispatcher and
// state.
PRC_RSLT unicore_prc_versionb_binary(FrameInput& input) {
  BinaryFrame frame{};
  const PRC_RSLT read = read_binary_frame(input, kN4Framing, frame);
  if (read != PRC_RSLT_SUC) return read;
  if (unicore_process_msgid(frame.id, input.message, frame.length, input.source) == -1) {
    GNSS_LOG(kLogError, "unicore_prc_versionb_binary@unicore_process_msgid err \n");
    return PRC_RSLT_UNKNOWN;
  }
  return PRC_RSLT_SUC;
}

QZ_INT32 unicore_process_msgid(std::uint32_t msgid, const std::uint8_t* frame, std::uint32_t length,
                               GNSS_DATA_SOURCE_ENUM source) {
  if (frame == nullptr) {
    GNSS_LOG(kLogError,
             "unicore_process_msgid@ msgid < 0 || msgbuf == NULL || msglength < 0 err\n");
    return -1;
  }
  switch (msgid) {
    case GPSEPHEMB:
    case GLOEPHEMERISB:
    case BD2EPHEMB:
    case GALILEOEPHEMB:
      // Ephemeris frames are passed on whole and undecoded.
      return published(DAT_ID_EPH, frame, length) ? 0 : -1;
    case VERSIONB:
      return prc_version(frame, length);
    case BESTPOSB:
      // Positions arriving on the VIP port are dropped with success, leaving the other sources to
      // supply them.
      return source == GNSS_DATA_SOURCE__VIP_COM ? 0 : prc_bestposb(frame, length);
    case RANGEB:
      return prc_rangeb(frame, length);
    case SATVISB:
      return prc_satvisb(frame, length);
    case BESTVELB:
      return prc_bestvelb(frame, length);
    case RANGECMPB:
      return published(DAT_ID_RAW_CMP, frame, length) ? 0 : -1;
    case PSRDOPB:
      if (!long_enough(length, kDopBytes)) return -1;
      // Also fills the extra values for the solution record. The RTK log below passes null, so it
      // leaves them untouched.
      decoder().psr = dop_of(frame, &decoder().psr_log);
      return 0;
    case REFSTATIONB:
      return prc_refstationb(frame, length);
    case BESTXYZB:
      return prc_bestxyzb(frame, length);
    case RTKDOPB:
      if (!long_enough(length, kDopBytes)) return -1;
      decoder().rtk = dop_of(frame, nullptr);
      return 0;
    case HEADINGB:
      return prc_headingb(frame, length);
    case SATVIS2:
      return prc_satvis2b(frame, length);
    case BESTSATS:
      return prc_bestsatsb(frame, length);
    default:
      GNSS_LOG(kLogError, "err msgid [ %u ]\n", msgid);
      // An unknown id is logged but not treated as an error, so the frame reader reports success.
      return 0;
  }
}

QZ_INT32 qz_gnss_get_version_unicore(GNSS_BOARD_VER_STRUCT* out) {
  // Fails until a version log has been decoded, which leaves the caller's structure untouched.
  if (out == nullptr || !decoder().version_known) return -1;
  *out = decoder().version;
  return 0;
}

void device_set_unicore_rawdiv(DAT_FRQ rate) {
  // 10 Hz gives 100 ms and 5 Hz gives 200 ms; every other rate, including off, gives 1000.
  decoder().raw_div = rate == DAT_FRQ_10HZ ? 100 : rate == DAT_FRQ_5HZ ? 200 : 1000;
}

void device_set_unicore_wide_fix(QZ_BOOL enable) { decoder().wide_fix = enable != 0; }

// Clears only the signal strengths; usage marks and the list being assembled are kept. The next
// range log fills the tables again.
void reset_unicore_svnr_list() {
  for (auto& table : decoder().cn0) table.fill(0.0f);
}

}  // namespace qz::gnss
