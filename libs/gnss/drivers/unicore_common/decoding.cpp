/*
 * Reads fields of Unicore binary logs at fixed offsets and turns them into the library's records,
 * some of which it publishes itself. Several helpers take the header size as an argument, so the
 * same reading serves framings of different length. Satellite data comes together in steps:
 * store_cn0 fills signal strengths, used_satellites marks the satellites in the solution,
 * satellite_of joins both into one entry and publish_satellites releases the list. Helpers that
 * get no length, such as read_position, rely on the caller's check.
 */
#include "libs/gnss/drivers/unicore_common/decoding.h"

#include <cmath>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"

namespace qz::gnss::unicore {
namespace {

constexpr float kNoDiffAge = 60.0f;
constexpr std::uint32_t kUsageRecord = 16;

}  // namespace

// Truncates toward zero, so -1.7 gives -1. NaN, infinities and magnitudes from 2.0e9 up become 0,
// because converting a float outside the integer's range is undefined.
std::int32_t whole_seconds(float seconds) {
  return std::isfinite(seconds) && std::fabs(seconds) < 2.0e9f ? static_cast<std::int32_t>(seconds)
                                                               : 0;
}

// `needed` has 64 bits so that a header plus record size times count cannot wrap and pass as a
// small number.
bool long_enough(std::uint32_t length, std::uint64_t needed) {
  if (length >= needed) return true;
  GNSS_LOG(kLogError, "err msglength[%u]\n", length);
  return false;
}

bool published(DAT_ID id, const void* record, std::uint32_t length) {
  if (publish(id, record, length) == 0) return true;
  GNSS_LOG(kLogError, "device_pub_dat err\n");
  return false;
}

// diff_age matters only for type 0 and wide_fix only for type 49; the other types map directly.
POS_TYPE quality_of(std::uint32_t pos_type, float diff_age, bool wide_fix) {
  switch (pos_type) {
    case 0:
      // Type 0 with an age of exactly 60 is reported as unknown, and with another age as still
      // searching.
      return diff_age == kNoDiffAge ? POS_TYPE_UNKNOW : POS_TYPE_SEARCHSAT;
    case 1:
      return POS_TYPE_RIGHT;
    case 16:
      return POS_TYPE_SINGLE;
    case 17:
      return POS_TYPE_RTD;
    case 18:
      return POS_TYPE_WASS;
    case 32:
    case 33:
    case 34:
      return POS_TYPE_FLOAT;
    case 48:
    case 50:
      return POS_TYPE_FIX;
    case 49:
      return wide_fix ? POS_TYPE_FIX : POS_TYPE_FLOAT;
    default:
      return POS_TYPE_UNKNOW;
  }
}

// Yields the quality digit of a GGA sentence: 1 single, 2 differential, 4 fixed, 5 float. There is
// no wide_fix choice here, so type 49 is always 4, even where quality_of reports float.
std::int32_t gga_quality_of(std::uint32_t pos_type) {
  switch (pos_type) {
    case 1:
    case 16:
    case 18:
      return 1;
    case 17:
      return 2;
    case 32:
    case 33:
    case 34:
      return 5;
    case 48:
    case 49:
    case 50:
      return 4;
    default:
      return 0;
  }
}

// Reads at most four bytes and stops at the first that is not a digit, so the field needs no
// terminator: "12A4" gives 12 and "A123" gives 0.
std::int32_t station_number(const std::uint8_t* text) {
  std::int32_t number = 0;
  for (int i = 0; i < 4 && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + (text[i] - '0');
  }
  return number;
}

// Stops at `size`, at 63 characters or at a zero byte, whichever comes first, then adds the
// terminator. `out` therefore needs one byte more than the smaller of `size` and 63.
void copy_text(char* out, const std::uint8_t* text, std::size_t size) {
  std::size_t n = 0;
  while (n < size && n < 63 && text[n] != '\0') {
    out[n] = static_cast<char>(text[n]);
    ++n;
  }
  out[n] = '\0';
}

// Extracts the last run of digits in the first 33 bytes, which must all be readable. In
// "V1.2Build307" the backward scan stops at the 7, the second one walks back to the 3, and "307"
// is copied.
void build_number_text(char* out, const std::uint8_t* version) {
  int last = 32;
  while (last >= 0 && !(version[last] >= '0' && version[last] <= '9')) --last;
  // Without a digit, the first byte alone becomes the text.
  if (last < 0) {
    copy_text(out, version, 1);
    return;
  }
  int first = last;
  while (first > 0 && version[first - 1] >= '0' && version[first - 1] <= '9') --first;
  copy_text(out, version + first, static_cast<std::size_t>(last - first + 1));
}

// Uses two offsets: index_base gives the slot in the strength and usage tables, stored_base the
// number that is published. The caller must pass a prn whose slot lies inside those tables, as
// nothing is checked here.
SV_INFO satellite_of(const VisibilityRow& row, std::uint32_t prn, double elevation, double azimuth,
                     const Cn0Tables& cn0, const UsedSatellites& used) {
  const std::uint32_t index = prn - row.index_base;
  // A signal that the row does not carry reads as 0 and never indexes the table with kNone.
  const auto cn0_of = [&](Signal signal) { return signal == kNone ? 0.0f : cn0[signal][index]; };
  SV_INFO satellite{};
  satellite.prn = static_cast<std::uint8_t>(prn - row.stored_base);
  satellite.type = row.type;
  satellite.elevation = whole<std::uint32_t>(elevation);
  satellite.azimuth = whole<std::uint16_t>(azimuth);
  satellite.L1 = cn0_of(row.l1);
  satellite.L2 = cn0_of(row.l2);
  satellite.L5 = cn0_of(row.l5);
  satellite.B1C = cn0_of(row.b1c);
  satellite.B2A = cn0_of(row.b2a);
  satellite.use = used.used[index];
  satellite.commonVisit = used.common_visit[index];
  return satellite;
}

Signal signal_of(const RangeRow& row, std::uint32_t type) {
  for (const auto& [code, signal] : row.signals) {
    if (code == type) return signal;
  }
  return kNone;
}

// Returns false only for a satellite number out of range. An unknown system or signal type is
// ignored and returns true, so one unfamiliar record is no error.
bool store_cn0(std::span<const RangeRow> rows, std::uint32_t system, std::uint32_t type,
               std::uint32_t prn, float cn0, Cn0Tables& tables) {
  for (const RangeRow& row : rows) {
    if (row.system != system) continue;
    const Signal signal = signal_of(row, type);
    // A system may span several rows, so the search goes on until one knows this signal type. That
    // row then decides, even if its range check fails.
    if (signal == kNone) continue;
    // The subtraction is unsigned: a prn below index_base wraps to a huge value, which the slot
    // limit also catches.
    if (prn < row.min_prn || prn > row.max_prn || prn - row.index_base >= kSvSlots) {
      GNSS_LOG(row.level, "%s[%u]\n", row.name, prn);
      return false;
    }
    tables[signal][prn - row.index_base] = cn0;
    return true;
  }
  return true;
}

// The caller must have checked that the frame holds `count` records of 16 bytes from `first`, and
// that `numbers` fits the slot arrays.
UsedTable used_satellites(const std::uint8_t* frame, std::uint32_t first, std::uint32_t count,
                          std::uint32_t numbers) {
  UsedTable table{};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = frame + first + kUsageRecord * i;
    const std::int32_t system = field<std::int32_t>(record, 0);
    const std::uint32_t prn = field<std::uint16_t>(record, 6);
    std::uint32_t number = 0;
    switch (system) {
      case 0:
      case 5:
      case 6:
        number = prn;
        break;
      case 1:
        // GLONASS numbers start at 37, which becomes slot 0. Lower ones are skipped first, since
        // the unsigned subtraction would wrap.
        if (prn <= 36) continue;
        number = prn - 37;
        break;
      case 7:
        if (prn <= 191) continue;
        number = prn - 192;
        break;
      default:
        GNSS_LOG(kLogError, "bestsatsb 2 outof system tempDatBestSats.iSatSystem=%d\n", system);
        continue;
    }
    // Comes before the count, so `count` covers only satellites that got a slot. A repeated
    // satellite is counted again.
    if (number >= numbers) continue;
    UsedSatellites& entry = table[static_cast<std::size_t>(system)];
    ++entry.count;
    entry.used[number] = 1;
    // Takes bit 4 of the word at offset 12: 0x10 gives 1 and 0x0F gives 0.
    entry.common_visit[number] = (field<std::int32_t>(record, 12) >> 4) & 1;
  }
  return table;
}

QZ_INT32 publish_satellites(SvListAssembler& list, bool support_qzss, std::uint32_t& sat_num) {
  std::uint32_t waited = SvListAssembler::bit(SvListAssembler::kGps) |
                         SvListAssembler::bit(SvListAssembler::kGlonass) |
                         SvListAssembler::bit(SvListAssembler::kBds) |
                         SvListAssembler::bit(SvListAssembler::kGalileo);
  // QZSS is awaited only where it is supported; otherwise the list would wait for a part that may
  // not come.
  if (support_qzss) waited |= SvListAssembler::bit(SvListAssembler::kQzss);
  const int result = list.publish_when_complete(waited);
  if (result == -1) return -1;
  // A negative result other than -1 leaves sat_num as it was and still returns 0.
  if (result >= 0) sat_num = static_cast<std::uint32_t>(result);
  return 0;
}

QZ_INT32 publish_xyz(const std::uint8_t* frame, std::uint32_t length, std::uint32_t header) {
  if (frame == nullptr || !long_enough(length, header + 112ULL)) return -1;
  const std::uint8_t* body = frame + header;
  DAT_STRUCT_XYZ_INFO xyz{};
  xyz.P_X = field<double>(body, 8);
  xyz.P_Y = field<double>(body, 16);
  xyz.P_Z = field<double>(body, 24);
  xyz.P_X_dev = field<float>(body, 32);
  xyz.P_Y_dev = field<float>(body, 36);
  xyz.P_Z_dev = field<float>(body, 40);
  xyz.V_X = field<double>(body, 52);
  xyz.V_Y = field<double>(body, 60);
  xyz.V_Z = field<double>(body, 68);
  xyz.V_X_dev = field<float>(body, 76);
  xyz.V_Y_dev = field<float>(body, 80);
  xyz.V_Z_dev = field<float>(body, 84);
  return published(DAT_ID_XYZ, &xyz, sizeof xyz) ? 0 : -1;
}

// Offsets count from the start of the frame, not from the end of its header. `dop` belongs to the
// caller and keeps the new values even when publishing fails.
QZ_INT32 publish_dop(const std::uint8_t* frame, std::uint32_t length, DAT_STRUCT_DOP& dop) {
  constexpr std::uint32_t kDopBytes = 60;
  if (!long_enough(length, kDopBytes)) return -1;
  const float pdop = field<float>(frame, 32);
  const float hdop = field<float>(frame, 36);
  // The vertical part is derived from PDOP² = HDOP² + VDOP²: 2.5 and 1.5 give the root of 6.25 -
  // 2.25, which is 2.
  dop = {pdop, hdop, static_cast<float>(std::sqrt(static_cast<double>(pdop * pdop - hdop * hdop))),
         field<float>(frame, 44)};
  return published(DAT_ID_DOP, &dop, sizeof dop) ? 0 : -1;
}

QZ_INT32 publish_base(const std::uint8_t* frame, std::uint32_t length) {
  constexpr std::uint32_t kBaseBytes = 81;
  if (!long_enough(length, kBaseBytes)) return -1;
  const DAT_STRUCT_BASE_POSITION base{field<double>(frame, 36), field<double>(frame, 44),
                                      field<double>(frame, 52)};
  return published(DAT_ID_BASE_POSITION, &base, sizeof base) ? 0 : -1;
}

// `header` includes the log's own leading fields, the last four bytes of which hold the count.
// With a header of 44, records of 40 and a count of 3, the frame needs 164 bytes.
bool visibility_count(const std::uint8_t* frame, std::uint32_t length, std::uint32_t header,
                      std::uint32_t record, std::uint32_t most, std::uint32_t& count) {
  if (!long_enough(length, header)) return false;
  count = field<std::uint32_t>(frame, header - 4);
  if (count > most) {
    GNSS_LOG(kLogError, "err sv num[%u]\n", count);
    return false;
  }
  if (length < header + static_cast<std::uint64_t>(record) * count) {
    GNSS_LOG(kLogError, "err msglength[%u] svnum[%u]\n", length, count);
    return false;
  }
  return true;
}

// Unlike visibility_count, this sets no upper limit on the count beyond what the frame length
// allows, so callers with fixed tables must bound it themselves.
bool visibility_head(const std::uint8_t* frame, std::uint32_t length, std::uint32_t header,
                     std::uint32_t record, VisibilityHead& head) {
  if (frame == nullptr || length == 0) {
    GNSS_LOG(kLogError, "Parmarter error, please check\n");
    return false;
  }
  if (!long_enough(length, header)) return false;
  head.system = field<std::uint32_t>(frame, header - 16);
  head.visible = field<std::uint32_t>(frame, header - 12) != 0;
  head.count = field<std::uint32_t>(frame, header - 4);
  return long_enough(length, header + static_cast<std::uint64_t>(record) * head.count);
}

// `body` points past the header and must hold at least 66 bytes. Bytes 52 to 55 are not copied.
void read_position(const std::uint8_t* body, DAT_STRUCT_BLH& blh) {
  blh.p_sol_stat = field<std::uint32_t>(body, 0);
  blh.pos_type = field<std::uint32_t>(body, 4);
  blh.lat = field<double>(body, 8);
  blh.lon = field<double>(body, 16);
  blh.hgt = field<double>(body, 24);
  blh.undulation = field<float>(body, 32);
  blh.datum_id = field<std::uint32_t>(body, 36);
  blh.lat_dev = field<float>(body, 40);
  blh.lon_dev = field<float>(body, 44);
  blh.hgt_dev = field<float>(body, 48);
  blh.diff_age = field<float>(body, 56);
  blh.sol_age = field<float>(body, 60);
  blh.SVs = body[64];
  blh.solnSVs = body[65];
}

// Needs 40 readable bytes, as the last double starts at offset 32.
void read_velocity(const std::uint8_t* body, DAT_STRUCT_VEL& vel) {
  vel.v_sol_stat = field<std::uint32_t>(body, 0);
  vel.vel_type = field<std::uint32_t>(body, 4);
  vel.latency = field<float>(body, 8);
  vel.age = field<float>(body, 12);
  vel.hor_spd = field<double>(body, 16);
  vel.trk_gnd = field<double>(body, 24);
  vel.vert_spd = field<double>(body, 32);
}

// Checks the count against the length but not against a maximum. `count` is already overwritten
// when the length check fails, so use it only after true.
bool range_count(const std::uint8_t* frame, std::uint32_t length, std::uint32_t header,
                 std::uint32_t record, std::uint32_t& count) {
  if (frame == nullptr || length < header) {
    GNSS_LOG(kLogError, "err msglen[%u]\n", length);
    return false;
  }
  count = field<std::uint32_t>(frame, header - 4);
  if (length < header + static_cast<std::uint64_t>(record) * count) {
    GNSS_LOG(kLogDebug, "rangeb err\n");
    return false;
  }
  return true;
}

}  // namespace qz::gnss::unicore
