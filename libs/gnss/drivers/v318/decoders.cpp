// The V318 and V318R logs, decoded into the library's output records.
#include <cmath>
#include <cstring>

#include "libs/gnss/core/binary_frame.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/publishers.h"
#include "libs/gnss/drivers/v318/engine.h"
#include "libs/gnss/drivers/v318/v318.h"

namespace qz::gnss::v318 {
namespace {

using unicore::field;
using unicore::long_enough;
using unicore::published;
using unicore::whole;

constexpr double kDegToRad = 0.017453292519943295;
constexpr BinaryFraming kFraming{
    binary_header::kLength, true, 255, binary_header::kNumber, binary_header::kBodyLength,
    kMessageBytes + 1};
constexpr std::uint32_t kPositionBytes = 100;
constexpr std::uint32_t kVersionBytes = 336;
constexpr std::uint32_t kRangeHeader = 32;
constexpr std::uint32_t kRangeRecord = 44;
constexpr std::uint32_t kSatvisHeader = 44;
constexpr std::uint32_t kSatvisRecord = 40;
constexpr std::uint32_t kUsageHeader = 32;
constexpr std::uint32_t kUsageRecord = 16;
constexpr std::uint32_t kPldxHeader = 28;
constexpr std::uint32_t kMinimumFix = 4;
constexpr float kSilentL5 = 0.001f;

POS_TYPE quality_of(std::uint32_t pos_type) {
  switch (pos_type) {
    case 48:
    case 49:
    case 50:
      return POS_TYPE_FIX;
    case 32:
    case 33:
    case 34:
      return POS_TYPE_FLOAT;
    case 18:
      return POS_TYPE_WASS;
    case 17:
      return POS_TYPE_RTD;
    case 16:
      return POS_TYPE_SINGLE;
    case 0:
      return POS_TYPE_SEARCHSAT;
    case 1:
      return POS_TYPE_RIGHT;
    default:
      return POS_TYPE_UNKNOW;
  }
}

QZ_INT32 prc_bestposb(const Variant& variant, const std::uint8_t* frame, std::uint32_t length) {
  if (!long_enough(length, kPositionBytes)) return -1;
  State& state = state_of(variant);
  DAT_STRUCT_POSINFO info{};
  DAT_STRUCT_BLH& blh = info.blh;
  const float latdev = field<float>(frame, 68);
  const float londev = field<float>(frame, 72);
  const float hgtdev = field<float>(frame, 76);
  blh.b = field<double>(frame, 36) * kDegToRad;
  blh.l = field<double>(frame, 44) * kDegToRad;
  blh.h = field<double>(frame, 52) + field<float>(frame, 60);
  blh.st = quality_of(field<std::uint32_t>(frame, 32));
  if (state.used_satellites < kMinimumFix) blh.st = POS_TYPE_SEARCHSAT;
  info.time = {field<std::uint16_t>(frame, binary_header::kGpsWeek),
               field<std::uint32_t>(frame, binary_header::kMillisecs)};
  const float hpre = std::hypot(latdev, londev);
  info.pre = {hgtdev, hpre, std::hypot(hpre, hgtdev) * 0.68f, latdev, londev};
  info.lag = unicore::whole_seconds(field<float>(frame, 84));
  if (!published(DAT_ID_BLH, &blh, sizeof blh) ||
      !published(DAT_ID_TIME, &info.time, sizeof info.time) ||
      !published(DAT_ID_PRE, &info.pre, sizeof info.pre) ||
      !published(DAT_ID_POSINFO, &info, sizeof info)) {
    return -1;
  }
  if (state.dop.pdop == 0.0f) {
    set_psrdopb(variant, DAT_FRQ_1HZ);
    set_nmea(variant, DAT_FRQ_1HZ, DAT_ID_GGA);
  }
  return published(DAT_ID_DOP, &state.dop, sizeof state.dop) ? 0 : -1;
}

QZ_INT32 prc_psrdopb(const Variant& variant, const std::uint8_t* frame, std::uint32_t length) {
  return unicore::publish_dop(frame, length, state_of(variant).dop);
}

QZ_INT32 prc_refstationb(const std::uint8_t* frame, std::uint32_t length) {
  return unicore::publish_base(frame, length);
}

QZ_INT32 prc_bestxyzb(const std::uint8_t* frame, std::uint32_t length) {
  return unicore::publish_xyz(frame, length, binary_header::kLength);
}

void store_range(const Variant& variant, std::uint32_t system, std::uint32_t signal,
                 std::uint32_t prn, float cn0) {
  auto& t = state_of(variant).cn0;
  const auto put = [&t, cn0](int table, std::uint32_t index) {
    if (table != kNoTable) t[table][index] = cn0;
  };
  switch (system) {
    case 0:
      if (prn < 1 || prn > 32) return;
      if (signal == 0) put(kGpsL1, prn);
      if (signal == 5 || signal == 9 || signal == 17) put(kGpsL2, prn);
      if (signal == 14) t[kGpsL5][prn] = cn0 < kSilentL5 ? 0.0f : cn0;
      return;
    case 1:
      if (prn < 38 || prn > 61) return;
      if (signal == 0) put(kGloL1, prn - 37);
      if (signal == 1 || signal == 5) put(kGloL2, prn - 37);
      return;
    case 2:
      if (prn < 120 || prn > 158) return;
      if (signal == 0) put(kSbasL1, prn - 119);
      if (signal == 6) put(kSbasL5, prn - 119);
      return;
    case 3:
      if (prn < 1 || prn > 38) return;
      if (signal == 1 || signal == 2) put(kGalE1, prn);
      if (signal == 6 || signal == 12) put(kGalE5a, prn);
      if (signal == 16 || signal == 17) put(kGalE5b, prn);
      return;
    case 4:
      if (prn < 1 || prn > 63) {
        GNSS_LOG(kLogDebug, "err prn of bds:%u\n", prn);
        return;
      }
      for (const auto& [code, table] : variant.bds_signals) {
        if (code == signal) put(table, prn);
      }
      return;
    default:
      return;
  }
}

QZ_INT32 prc_rangeb(const Variant& variant, const std::uint8_t* frame, std::uint32_t length) {
  std::uint32_t count = 0;
  if (!unicore::range_count(frame, length, kRangeHeader, kRangeRecord, count)) return -1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = frame + kRangeHeader + kRangeRecord * i;
    const std::uint32_t status = field<std::uint32_t>(record, 40);
    store_range(variant, (status >> 16) & 0x7, (status >> 21) & 0x1F,
                field<std::uint16_t>(record, 0), field<float>(record, 32));
  }
  const std::uint32_t cnt = field<std::uint32_t>(frame, binary_header::kMillisecs) / 1000;
  return publish_in_pieces(DAT_ID_RAW, frame, length, cnt) == 0 ? 0 : -1;
}

// How a visibility record of one system becomes a list entry.
struct ListRow {
  std::uint32_t system;
  std::uint32_t min_prn, max_prn;
  GALAXY_TYPE type;
  SvListAssembler::System list_system;
  int l1, l2, l5, b1c, b2a;
};

ListRow row_of(const Variant& variant, std::uint32_t system, bool& found) {
  found = true;
  switch (system) {
    case 0:
      return {0,      1,      32,     GALAXY_GPS, SvListAssembler::kGps,
              kGpsL1, kGpsL2, kGpsL5, kNoTable,   kNoTable};
    case 1:
      return variant.glonass_by_slot
                 ? ListRow{1,      38,     61,       GALAXY_GLO, SvListAssembler::kGlonass,
                           kGloL1, kGloL2, kNoTable, kNoTable,   kNoTable}
                 : ListRow{1,      1,      32,       GALAXY_GLO, SvListAssembler::kGlonass,
                           kGloL1, kGloL2, kNoTable, kNoTable,   kNoTable};
    case 2:
      return {2,       1,       32,       GALAXY_SBAS, SvListAssembler::kSbas,
              kSbasL1, kSbasL5, kNoTable, kNoTable,    kNoTable};
    case 5:
      return {5,      1,       38,      GALAXY_GALILEO, SvListAssembler::kGalileo,
              kGalE1, kGalE5a, kGalE5b, kNoTable,       kNoTable};
    case 6:
      return {6,
              1,
              63,
              GALAXY_BDS,
              SvListAssembler::kBds,
              kBdsB1,
              kBdsB2,
              kBdsB3,
              variant.bds_b1c_b2a ? kBdsB1c : kNoTable,
              variant.bds_b1c_b2a ? kBdsB2a : kNoTable};
    default:
      found = false;
      return {};
  }
}

QZ_INT32 prc_satvis2b(const Variant& variant, const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr || length == 0) {
    GNSS_LOG(kLogError, "Parmarter error, please check\n");
    return -1;
  }
  if (!long_enough(length, kSatvisHeader)) return -1;
  const std::uint32_t system = field<std::uint32_t>(frame, 28);
  const bool visible = field<std::uint32_t>(frame, 32) != 0;
  const std::uint32_t count = field<std::uint32_t>(frame, 40);
  if (!long_enough(length, kSatvisHeader + static_cast<std::uint64_t>(kSatvisRecord) * count)) {
    return -1;
  }
  State& state = state_of(variant);
  SvListAssembler& list = state.satellites;
  list.begin_epoch(field<std::uint16_t>(frame, binary_header::kGpsWeek),
                   field<std::uint32_t>(frame, binary_header::kMillisecs), 0);
  if (!list.reserve(count, 0)) return -1;
  bool found = false;
  const ListRow row = row_of(variant, system, found);
  if (!found) GNSS_LOG(kLogError, "other sat system type\n");
  if (found && !list.done(row.list_system)) {
    const auto& t = state.cn0;
    for (std::uint32_t i = 0; visible && i < count; ++i) {
      const std::uint8_t* record = frame + kSatvisHeader + kSatvisRecord * i;
      const std::uint32_t prn = field<std::uint16_t>(record, 2);
      if (prn < row.min_prn || prn > row.max_prn) continue;
      const std::uint32_t number = system == 1 && variant.glonass_by_slot ? prn - 37 : prn;
      const auto cn0 = [&t, number](int table) {
        return table == kNoTable ? 0.0f : t[table][number];
      };
      SV_INFO satellite{};
      satellite.prn = static_cast<std::uint8_t>(number);
      satellite.type = row.type;
      satellite.elevation = whole<std::uint32_t>(field<double>(record, 8));
      satellite.azimuth = whole<std::uint16_t>(field<double>(record, 16));
      satellite.L1 = cn0(row.l1);
      satellite.L2 = cn0(row.l2);
      satellite.L5 = cn0(row.l5);
      satellite.B1C = cn0(row.b1c);
      satellite.B2A = cn0(row.b2a);
      satellite.use = number < unicore::kSvSlots ? state.used[system].used[number] : 0;
      list.add(row.list_system, satellite);
    }
    list.finish(row.list_system, visible);
  }
  const std::uint32_t waited = SvListAssembler::bit(SvListAssembler::kGps) |
                               SvListAssembler::bit(SvListAssembler::kGlonass) |
                               SvListAssembler::bit(SvListAssembler::kBds) |
                               SvListAssembler::bit(SvListAssembler::kGalileo);
  if (!list.done(SvListAssembler::kGps) || !list.done(SvListAssembler::kGlonass) ||
      !list.done(SvListAssembler::kBds) || !list.done(SvListAssembler::kGalileo)) {
    return 0;
  }
  std::uint32_t used = 0;
  for (const SV_INFO& satellite : list.list().sv_info) used += satellite.use == 1 ? 1 : 0;
  state.used_satellites = used;
  if (list.publish_when_complete(waited) == -1) return -1;
  list.clear_done(SvListAssembler::bit(SvListAssembler::kSbas));
  return 0;
}

QZ_INT32 prc_bestsatsb(const Variant& variant, const std::uint8_t* frame, std::uint32_t length) {
  if (!long_enough(length, kUsageHeader)) return -1;
  const std::uint32_t count = field<std::uint32_t>(frame, 28);
  if (!long_enough(length, kUsageHeader + 4 + static_cast<std::uint64_t>(kUsageRecord) * count)) {
    return -1;
  }
  unicore::UsedTable table{};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = frame + kUsageHeader + kUsageRecord * i;
    const std::int32_t system = field<std::int32_t>(record, 0);
    std::uint32_t number = field<std::uint16_t>(record, 6);
    if (system != 0 && system != 1 && system != 5 && system != 6) continue;
    if (system == 1 && variant.glonass_by_slot) {
      if (number <= 36) continue;
      number -= 37;
    }
    if (number >= 64) continue;
    ++table[static_cast<std::size_t>(system)].count;
    table[static_cast<std::size_t>(system)].used[number] = 1;
  }
  state_of(variant).used = table;
  return 0;
}

QZ_INT32 prc_versionb(const Variant& variant, const std::uint8_t* frame, std::uint32_t length) {
  if (!long_enough(length, kVersionBytes)) return -1;
  State& state = state_of(variant);
  unicore::copy_text(state.version.gnss_cord_version, frame + 32, 33);
  state.version_known = true;
  set_versionb(variant, DAT_FRQ_OFF);
  return 0;
}

QZ_INT32 prc_pldx(const Variant& variant, std::uint32_t id, const std::uint8_t* frame,
                  std::uint32_t length) {
  if (length < kPldxHeader + 4) {
    GNSS_LOG(kLogError, "err msglen[%u]\n", length);
    return -1;
  }
  const std::uint32_t body = field<std::uint16_t>(frame, binary_header::kBodyLength);
  if (kPldxHeader + static_cast<std::uint64_t>(body) > length) return -1;
  const std::uint32_t msec = field<std::uint32_t>(frame, binary_header::kMillisecs);
  const std::uint32_t div = state_of(variant).pldxobs_div;
  switch (id) {
    case PLDXOBS:
      return publish_in_pieces(DAT_ID_PLDXOBS, frame + kPldxHeader, body, div ? msec / div : 0);
    case PLDXEPH:
      return publish_in_pieces(DAT_ID_PLDXEPH, frame + kPldxHeader, body, msec / 1000);
    case PLDXSOL:
      return publish_in_pieces(DAT_ID_PLDXSOL, frame + kPldxHeader, body, msec / 1000);
    default:
      GNSS_LOG(kLogInfo, "pldx id err [%u]\n", id);
      return -1;
  }
}

QZ_INT32 process_msgid(const Variant& variant, std::uint32_t id, const std::uint8_t* frame,
                       std::uint32_t length) {
  switch (id) {
    case GPSEPHEMB:
    case GLOEPHEMERISB:
    case BD2EPHEMB:
    case GALILEOEPHEMB:
    case BDSEPHEMERISBN:
      return published(DAT_ID_EPH, frame, length) ? 0 : -1;
    case VERSIONB:
      return prc_versionb(variant, frame, length);
    case BESTPOSB:
      return prc_bestposb(variant, frame, length);
    case RANGEB:
      return prc_rangeb(variant, frame, length);
    case PSRDOPB:
      return prc_psrdopb(variant, frame, length);
    case REFSTATIONB:
      return prc_refstationb(frame, length);
    case SATVIS2:
      return prc_satvis2b(variant, frame, length);
    case BESTSATS:
      return prc_bestsatsb(variant, frame, length);
    case PLDXOBS:
    case PLDXEPH:
    case PLDXSOL:
      return prc_pldx(variant, id, frame, length);
    case BESTXYZB:
      return variant.ecef ? prc_bestxyzb(frame, length) : 0;
    default:
      return 0;  // RAWSBASFRAMEB and the others carry nothing for the host
  }
}

}  // namespace

PRC_RSLT prc_binary(const Variant& variant, FrameInput& input) {
  BinaryFrame frame{};
  const PRC_RSLT read = read_binary_frame(input, kFraming, frame);
  if (read != PRC_RSLT_SUC) return read;
  if (process_msgid(variant, frame.id, input.message, frame.length) == -1) {
    GNSS_LOG(kLogError, "zarpo_v318_process_msgid err \n");
    return PRC_RSLT_UNKNOWN;
  }
  return PRC_RSLT_SUC;
}

}  // namespace qz::gnss::v318

namespace qz::gnss {

PRC_RSLT zarpo_v318_prc_binary(FrameInput& input) { return v318::prc_binary(v318::kV318, input); }
PRC_RSLT zarpo_v318r_prc_binary(FrameInput& input) { return v318::prc_binary(v318::kV318R, input); }

}  // namespace qz::gnss
