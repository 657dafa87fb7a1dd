// The zarpo logs, decoded into the library's output records.
#include <array>
#include <cmath>
#include <cstring>

#include "libs/gnss/core/binary_frame.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/publishers.h"
#include "libs/gnss/drivers/unicore_common/decoding.h"
#include "libs/gnss/drivers/zarpo/zarpo.h"

namespace qz::gnss {
namespace {

using unicore::field;
using unicore::long_enough;
using unicore::published;
using unicore::whole;

// Decodes one binary log at a time into fixed-layout records and publishes them under their data
// ids. zarpo_prc_binary reads a frame and passes it to zarpo_process_msgid, which picks the
// handler by message id. Two things outlive a frame in the shared DecoderState: signal strengths,
// written from range logs and read when the satellite list is built, and the last DOP, which goes
// out with every position. Range logs must therefore come before a visibility log for its
// strengths to be filled. When DOP or used-satellite data is absent, the decoders ask the receiver
// for it.
constexpr double kDegToRad = 0.017453292519943295;
constexpr BinaryFraming kFraming{
    binary_header::kLength, true, 255, binary_header::kNumber, binary_header::kBodyLength,
    kMessageBytes + 1};
// The 28-byte header plus 72 bytes of body. The last field prc_bestposb reads ends at byte 88,
// inside this minimum.
constexpr std::uint32_t kPositionBytes = 100;
constexpr std::uint32_t kRangeHeader = 32;
constexpr std::uint32_t kRangeRecord = 44;
constexpr std::uint32_t kSatvisHeader = 40;
constexpr std::uint32_t kSatvisRecord = 40;
constexpr std::uint32_t kMaxSatvis = 64;
// Slot 0 stays empty because rows are indexed from 1. The highest index is 39, for SBAS 158, so a
// wider PRN range must still fit below 50.
constexpr std::uint32_t kSlots = 50;
// Must exceed the highest number looked up in prc_satvisb, which is 177 for BDS (197 - 20).
constexpr std::uint32_t kGsaSlots = 200;
constexpr float kNoDiffAge = 60.0f;
constexpr float kSilentL5 = 0.001f;

// Row numbers of DecoderState::cn0. kTables sizes the array, so it has to stay last.
enum Table {
  kGpsL1,
  kGpsL2,
  kGpsL5,
  kGloL1,
  kGloL2,
  kBdsB1,
  kBdsB2,
  kBdsB3,
  kSbasL1,
  kSbasL5,
  kTables
};

// A cn0 slot keeps its value until a later record for the same satellite and signal overwrites it;
// 0 means not tracked.
struct DecoderState {
  std::array<std::array<float, kSlots>, kTables> cn0{};
  DAT_STRUCT_DOP dop{};
};

// Built zeroed on first use and shared by all handlers, which read and write it without a lock.
DecoderState& decoder() {
  static DecoderState state;
  return state;
}

POS_TYPE quality_of(std::uint32_t pos_type, float lag, double b, double l) {
  switch (pos_type) {
    case 0:
      if (lag == kNoDiffAge) return POS_TYPE_UNKNOW;
      // b and l are already radians, so 0.1 is about 5.7 degrees. A position at 31 N, 121 E gives
      // 0.54 and 2.11 and counts as single; 0, 0 is still searching.
      return b > 0.1 && l > 0.1 ? POS_TYPE_SINGLE : POS_TYPE_SEARCHSAT;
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
    case 49:
    case 50:
      return POS_TYPE_FIX;
    default:
      return POS_TYPE_UNKNOW;
  }
}

QZ_INT32 prc_bestposb(const std::uint8_t* frame, std::uint32_t length) {
  if (!long_enough(length, kPositionBytes)) return -1;
  DAT_STRUCT_POSINFO info{};
  DAT_STRUCT_BLH& blh = info.blh;
  // Offsets count from the start of the frame, header included: body byte 56 is frame byte 84.
  const float lag = field<float>(frame, 84);
  const float latdev = field<float>(frame, 68);
  const float londev = field<float>(frame, 72);
  const float hgtdev = field<float>(frame, 76);
  blh.b = field<double>(frame, 36) * kDegToRad;
  blh.l = field<double>(frame, 44) * kDegToRad;
  // Height above mean sea level plus the undulation gives the ellipsoidal height the record holds:
  // 20.0 + 10.5 = 30.5 m.
  blh.h = field<double>(frame, 52) + field<float>(frame, 60);
  // Has to follow the conversion of b and l, which quality_of compares in radians.
  blh.st = quality_of(field<std::uint32_t>(frame, 32), lag, blh.b, blh.l);
  info.time = {field<std::uint16_t>(frame, binary_header::kGpsWeek),
               field<std::uint32_t>(frame, binary_header::kMillisecs)};
  const float hpre = std::hypot(latdev, londev);
  info.pre.hpre = hpre;
  info.pre.vpre = hgtdev;
  // With deviations of 0.03, 0.04 and 0.12 m, hpre is 0.05, the three together 0.13, and rms
  // 0.0884.
  info.pre.rms = std::hypot(hpre, hgtdev) * 0.68f;
  info.lag = unicore::whole_seconds(lag);
  // The chain stops at the first failure, so records before it are already out and the later ones,
  // DOP included, are not sent.
  if (!published(DAT_ID_BLH, &blh, sizeof blh) ||
      !published(DAT_ID_TIME, &info.time, sizeof info.time) ||
      !published(DAT_ID_PRE, &info.pre, sizeof info.pre) ||
      !published(DAT_ID_POSINFO, &info, sizeof info)) {
    return -1;
  }
  const DAT_STRUCT_DOP dop = decoder().dop;
  // A zero pdop means no usable DOP has been stored yet. The request is repeated with each
  // position until one is, and the zero record is still published meanwhile.
  if (dop.pdop == 0.0f) zarpo_set_psrdopb(DAT_FRQ_1HZ);
  return published(DAT_ID_DOP, &dop, sizeof dop) ? 0 : -1;
}

// Where one observation's C/N0 goes; false for a record that fits no row.
bool store_range(std::uint32_t system, std::uint32_t signal, std::uint32_t prn, float cn0) {
  auto& t = decoder().cn0;
  switch (system) {
    case 0:
      // The PRN is the array index below, so this check is what keeps the write inside the row.
      if (prn < 1 || prn > 32) {
        GNSS_LOG(kLogDebug, "err prn of gps:%u\n", prn);
        return false;
      }
      if (signal == 0) t[kGpsL1][prn] = cn0;
      // Three signals share one slot; if a frame carries several of them for a satellite, the last
      // record wins.
      if (signal == 5 || signal == 9 || signal == 17) t[kGpsL2][prn] = cn0;
      // Near-zero readings become exactly 0, the value that stands for not tracked.
      if (signal == 14) t[kGpsL5][prn] = cn0 < kSilentL5 ? 0.0f : cn0;
      return true;
    case 1:
      // GLONASS arrives as 38 to 61 and is stored in slots 1 to 24: 45 goes to slot 8.
      if (prn < 38 || prn > 61) return false;
      if (signal == 0) t[kGloL1][prn - 37] = cn0;
      if (signal == 1 || signal == 5) t[kGloL2][prn - 37] = cn0;
      return true;
    case 2:
      if (prn < 120 || prn > 158) {
        GNSS_LOG(kLogDebug, "err prn of sbas:%u\n", prn);
        return false;
      }
      // SBAS 120 to 158 maps to slots 1 to 39. prc_satvisb has to use the same offset.
      if (signal == 0) t[kSbasL1][prn - 119] = cn0;
      if (signal == 6) t[kSbasL5][prn - 119] = cn0;
      return true;
    case 4:
      if (prn < 1 || prn > 37) {
        GNSS_LOG(kLogDebug, "err prn of bds:%u\n", prn);
        return false;
      }
      if (signal == 0 || signal == 4) t[kBdsB1][prn] = cn0;
      if (signal == 1 || signal == 5) t[kBdsB2][prn] = cn0;
      if (signal == 2 || signal == 6) t[kBdsB3][prn] = cn0;
      return true;
    default:
      return false;
  }
}

QZ_INT32 prc_rangeb(const std::uint8_t* frame, std::uint32_t length) {
  std::uint32_t count = 0;
  if (!unicore::range_count(frame, length, kRangeHeader, kRangeRecord, count)) return -1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = frame + kRangeHeader + kRangeRecord * i;
    const std::uint32_t status = field<std::uint32_t>(record, 40);
    // Bits 16-18 hold the system and bits 21-25 the signal: 0x00840000 gives system 4, signal 4,
    // which lands in kBdsB1. The result is ignored, so a record that fits no row is skipped and
    // the rest still count.
    store_range((status >> 16) & 0x7, (status >> 21) & 0x1F, field<std::uint16_t>(record, 0),
                field<float>(record, 32));
  }
  // Milliseconds of the week cut to whole seconds: 345678900 becomes 345678.
  const std::uint32_t cnt = field<std::uint32_t>(frame, binary_header::kMillisecs) / 1000;
  if (length >= kDispatchBytes) {
    return publish_in_pieces(DAT_ID_RAW, frame, length, cnt) == 0 ? 0 : -1;
  }
  GNSS_DISPATCH_STR& out = dispatch_record(frame, length);
  out.cnt = cnt;
  return published(DAT_ID_RAW, &out, length) ? 0 : -1;
}

// Hands over the stored DOP itself, which prc_bestposb reads with the next position.
QZ_INT32 prc_psrdopb(const std::uint8_t* frame, std::uint32_t length) {
  return unicore::publish_dop(frame, length, decoder().dop);
}

QZ_INT32 prc_refstationb(const std::uint8_t* frame, std::uint32_t length) {
  return unicore::publish_base(frame, length);
}

QZ_INT32 prc_satvisb(const std::uint8_t* frame, std::uint32_t length) {
  std::array<QZ_UINT32, kGsaSlots> gsa{};
  if (common_prc_get_svprn_from_gsa(gsa.data()) != 0) {
    // Not fatal: the list is still built and published, with use flags taken from whatever gsa
    // holds, zeros by default.
    GNSS_LOG(kLogDebug, "get sv prn from gsa failed...\n");
  }
  std::uint32_t count = 0;
  // Each record adds at most one entry to sv_info, which has 64 places, so kMaxSatvis must not
  // exceed kMaxTrackedSatellites.
  if (!unicore::visibility_count(frame, length, kSatvisHeader, kSatvisRecord, kMaxSatvis, count))
    return -1;
  auto& t = decoder().cn0;
  DAT_STRUCT_SV_TRACK list{};
  std::uint32_t n = 0;
  // Bounds-checks before indexing, since the callers pass computed numbers.
  const auto used = [&gsa](std::int32_t number) {
    return number >= 0 && number < static_cast<std::int32_t>(kGsaSlots) && gsa[number] == 1;
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = frame + kSatvisHeader + kSatvisRecord * i;
    const std::int32_t p = field<std::int16_t>(record, 0);
    SV_INFO sv{};
    sv.elevation = whole<std::uint32_t>(field<double>(record, 8));
    sv.azimuth = whole<std::uint16_t>(field<double>(record, 16));
    if (p >= 1 && p <= 32) {
      sv.prn = static_cast<std::uint8_t>(p);
      sv.type = GALAXY_GPS;
      sv.L1 = t[kGpsL1][p], sv.L2 = t[kGpsL2][p], sv.L5 = t[kGpsL5][p];
      sv.use = used(p);
      ++list.gps_num;
    } else if (p >= 38 && p <= 61) {
      sv.prn = static_cast<std::uint8_t>(p - 37);
      sv.type = GALAXY_GLO;
      sv.L1 = t[kGloL1][p - 37], sv.L2 = t[kGloL2][p - 37];
      // The GSA table numbers GLONASS from 65: p = 38 is satellite 1 and is looked up at 65.
      sv.use = used(p + 27);
      ++list.glo_num;
    } else if (p >= 120 && p <= 158) {
      sv.prn = static_cast<std::uint8_t>(p);
      sv.type = GALAXY_SBAS;
      sv.L1 = t[kSbasL1][p - 119], sv.L5 = t[kSbasL5][p - 119];
      sv.use = 1;
      ++list.sbas_num;
    } else if (p >= 161 && p <= 197) {
      // BDS is offset by 160 here: p = 161 is satellite 1, slot 1, and GSA number 141.
      sv.prn = static_cast<std::uint8_t>(p - 160);
      sv.type = GALAXY_BDS;
      // The record has no B3 field, so B3 travels in L5.
      sv.L1 = t[kBdsB1][p - 160], sv.L2 = t[kBdsB2][p - 160], sv.L5 = t[kBdsB3][p - 160];
      sv.use = used(p - 20);
      ++list.bds_num;
    } else {
      // Skips both the store and the counters, so the counts keep adding up to the entries filled.
      continue;
    }
    list.sv_info[n++] = sv;
  }
  // SBAS satellites heard on L5 only, while the list has room.
  for (std::uint32_t k = 1; k <= 39 && n < kMaxTrackedSatellites; ++k) {
    if (t[kSbasL1][k] != 0.0f || t[kSbasL5][k] == 0.0f) continue;
    SV_INFO sv{};
    sv.prn = static_cast<std::uint8_t>(k + 119);
    sv.type = GALAXY_SBAS;
    sv.L5 = t[kSbasL5][k];
    sv.use = 1;
    list.sv_info[n++] = sv;
    ++list.sbas_num;
    // Cleared once listed, so the satellite appears here again only after a new range record sets
    // the slot.
    t[kSbasL5][k] = 0.0f;
  }
  bool any_used = false;
  // Unfilled entries have use 0 and don't matter. SBAS entries are always marked used, so one of
  // them is enough to hold back the GSA request.
  for (const SV_INFO& sv : list.sv_info) any_used = any_used || sv.use == 1;
  if (!any_used) zarpo_set_nmea(DAT_FRQ_1HZ, DAT_ID_GSA);
  return published(DAT_ID_SV_TRACK, &list, sizeof list) ? 0 : -1;
}

}  // namespace

PRC_RSLT zarpo_prc_binary(FrameInput& input) {
  BinaryFrame frame{};
  const PRC_RSLT read = read_binary_frame(input, kFraming, frame);
  // Any other read result goes back to the caller unchanged, and no handler runs.
  if (read != PRC_RSLT_SUC) return read;
  if (zarpo_process_msgid(frame.id, input.message, frame.length) == -1) {
    GNSS_LOG(kLogError, "@zarpo_process_msgid err \n");
    return PRC_RSLT_UNKNOWN;
  }
  return PRC_RSLT_SUC;
}

QZ_INT32 zarpo_process_msgid(std::uint32_t msgid, const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr) {
    GNSS_LOG(kLogError, "zarpo_process_msgid@ msgid < 0 || msgbuf == NULL || msglength < 0 err\n");
    return -1;
  }
  switch (msgid) {
    case GPSEPHEMB:
    case GLOEPHEMERISB:
    case BD2EPHEMB:
    case BDSEPHEMERISBN:
      // Ephemerides are not decoded; the whole frame goes out, header included.
      return published(DAT_ID_EPH, frame, length) ? 0 : -1;
    case BESTPOSB:
      return prc_bestposb(frame, length);
    case RANGEB:
      return prc_rangeb(frame, length);
    case SATVISB:
      return prc_satvisb(frame, length);
    case PSRDOPB:
      return prc_psrdopb(frame, length);
    case REFSTATIONB:
      return prc_refstationb(frame, length);
    default:
      return 0;  // RAWSBASFRAMEB and the others carry nothing for the host
  }
}

}  // namespace qz::gnss
