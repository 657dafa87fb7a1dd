// The NovAtel logs, and the corrections they carry.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libs/gnss/common/basics.h"
#include "libs/gnss/core/binary_frame.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/publishers.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/drivers/novatel/novatel.h"
#include "libs/gnss/drivers/unicore_common/decoding.h"

namespace qz::gnss {
namespace {

using unicore::field;
using unicore::whole;

// Decodes the binary logs of a NovAtel receiver into position, DOP, base, satellite and version
// records, and passes on the corrections and raw data that the logs carry. The two entry points
// that take a FrameInput collect a whole frame and hand it to novatel_process_msgid, which picks a
// handler by message id. Handlers read fields at fixed offsets after a length check and publish
// the result. Satellite tables and the version record live in one static state, so visibility and
// tracking logs can build up the same entries. A handler result of -1 becomes PRC_RSLT_UNKNOWN for
// the caller.
constexpr double kDegToRad = 0.0174532925199433;
// The header length comes from the wire: 28, and room for what later firmware adds.
constexpr BinaryFraming kFraming{
    binary_header::kLength, true, 32, binary_header::kNumber, binary_header::kBodyLength,
    kMessageBytes + 1};
// The position handler's furthest read is byte 93, so this check covers every field it takes
// without a test per field.
constexpr std::uint32_t kPositionBytes = 104;
constexpr std::uint32_t kDopBytes = 60;
constexpr std::uint32_t kBaseBytes = 73;
// The satellite count sits at bytes 40 to 43, so the records start at 44. The tracking log below
// has the same layout for its channel count.
constexpr std::uint32_t kVisibilityHeader = 44;
constexpr std::uint32_t kVisibilityRecord = 40;
constexpr std::uint32_t kTrackHeader = 44;
constexpr std::uint32_t kTrackRecord = 40;
constexpr std::uint32_t kVersionBytes = 140;
constexpr std::uint32_t kNovatelXHeader = 8;
// The GLONASS time ends at bit 77, inside the tenth byte, and three CRC bytes follow: 10 + 3 = 13.
constexpr std::uint32_t kMinimum1084 = 13;
// Written afresh on each version log that is long enough, so it holds the latest software string
// and nothing else.
constexpr const char* kVersionFile = "/sw/oembord_version.txt";

enum Sol : std::uint32_t { kSolComputed = 0, kInsufficientObs = 1, kIntegrityWarning = 13 };

// The satellites between two tracking logs, per constellation.
struct SatTables {
  // Slot 0 stands for the first PRN of the system, so the array sizes and the PRN ranges tested in
  // entry_of and prc_trackstat have to change together.
  std::array<SV_INFO, 32> gps{};
  std::array<SV_INFO, 24> glo{};
  std::array<SV_INFO, 30> bds{};
  // Covers PRN 120 to 138, which is 19 slots; PRN 123 lands in slot 3.
  std::array<SV_INFO, 19> sbas{};
  std::array<SV_INFO, 50> gal{};
};

// What has to outlive a single frame: the satellite tables last from one tracking log to the next,
// and auto_diff lasts until another version log replaces it.
struct DecoderState {
  SatTables satellites{};
  AUTO_DIFF_DATA_STRUCT auto_diff{};
};

// The static is built, zeroed, on the first call, and the same object is returned from then on, so
// handlers may keep references into it.
DecoderState& decoder() {
  static DecoderState state;
  return state;
}

// Turns publish's convention, 0 for success, into a bool and logs a failure, so handlers can chain
// several records and stop at the first that fails.
bool published(DAT_ID id, const void* record, std::uint32_t length) {
  if (publish(id, record, length) == 0) return true;
  GNSS_LOG(kLogError, "device_pub_dat err\n");
  return false;
}

// Maps the receiver's position type to the quality shown to users. Type 0 also looks at the
// differential age and type 1 at the solution status; the others depend on the type alone. A type
// without a case gives POS_TYPE_UNKNOW, which makes prc_bestposb clear its record.
POS_TYPE quality_of(std::uint32_t pos_type, std::uint32_t sol_stat, float diff_age) {
  switch (pos_type) {
    case 0:
      return diff_age != 60.0f ? POS_TYPE_SEARCHSAT : POS_TYPE_UNKNOW;
    case 1:
      return sol_stat != kSolComputed && sol_stat != kIntegrityWarning ? POS_TYPE_BASE_WRONG
                                                                       : POS_TYPE_RIGHT;
    case 16:
      return POS_TYPE_SINGLE;
    case 17:
    case 32:
    case 33:
      return POS_TYPE_RTD;
    case 18:
      return POS_TYPE_WASS;
    case 34:
    case 48:
    case 49:
      return POS_TYPE_FLOAT;
    case 50:
      return POS_TYPE_FIX;
    default:
      return POS_TYPE_UNKNOW;
  }
}

// Builds one position record from the log and publishes it whole and in parts. The first failed
// publish ends the sequence with -1, so the later records of that epoch are then not sent.
QZ_INT32 prc_bestposb(const std::uint8_t* frame, std::uint32_t length) {
  if (length < kPositionBytes) {
    GNSS_LOG(kLogError, "err msglength[%u]\n", length);
    return -1;
  }
  const std::uint32_t sol_stat = field<std::uint32_t>(frame, 28);
  const float latdev = field<float>(frame, 68);
  const float londev = field<float>(frame, 72);
  const float hgtdev = field<float>(frame, 76);
  const float diff_age = field<float>(frame, 84);
  DAT_STRUCT_POSINFO info{};
  info.time = {field<std::uint16_t>(frame, binary_header::kGpsWeek),
               field<std::uint32_t>(frame, binary_header::kMillisecs)};
  // The horizontal deviation joins latitude and longitude: 0.03 and 0.04 give 0.05. The next line
  // joins that with the height deviation and scales the result by 0.68.
  const float hpre = std::sqrt(latdev * latdev + londev * londev);
  info.pre = {hgtdev, hpre, std::sqrt(hpre * hpre + hgtdev * hgtdev) * 0.68f, latdev, londev};
  info.lag = unicore::whole_seconds(diff_age);
  POS_TYPE st = quality_of(field<std::uint32_t>(frame, 32), sol_stat, diff_age);
  // A fixed solution is reported as fixed only while its deviations are small: above 15 cm
  // horizontally or 30 cm in height it is lowered to float. A horizontal deviation of 0.20 m
  // becomes 20, which is over 15.
  if (st == POS_TYPE_FIX &&
      (whole<std::int32_t>(hpre * 100.0) > 15 || whole<std::int32_t>(hgtdev * 100.0) > 30)) {
    st = POS_TYPE_FLOAT;
  }
  DAT_STRUCT_BLH& blh = info.blh;
  if (st != POS_TYPE_UNKNOW) {
    // Latitude and longitude arrive in degrees and are stored in radians.
    blh.b = field<double>(frame, 36) * kDegToRad;
    blh.l = field<double>(frame, 44) * kDegToRad;
    // The log gives the height above mean sea level and the undulation separately; their sum is
    // the height above the ellipsoid.
    blh.h = field<double>(frame, 52) + field<float>(frame, 60);
    blh.st = st;
  } else {
    // Clears time and deviations as well as the coordinates, so nothing from an unusable solution
    // is published beside the searching state. The state has to be set after the clearing.
    info = {};
    blh.st = POS_TYPE_SEARCHSAT;
  }
  // Bytes 92 and 93 both zero together with too few observations means no satellites at all, and
  // this overrules whatever the position type said.
  if (sol_stat == kInsufficientObs && frame[92] == 0 && frame[93] == 0) {
    info = {};
    blh.st = POS_TYPE_SEARCHSAT;
  }
  if (!published(DAT_ID_BLH, &blh, sizeof blh)) return -1;
  if ((info.time.week == 0 || info.time.week > 1024) &&
      !published(DAT_ID_TIME, &info.time, sizeof info.time)) {
    return -1;
  }
  if (!published(DAT_ID_PRE, &info.pre, sizeof info.pre)) return -1;
  return published(DAT_ID_POSINFO, &info, sizeof info) ? 0 : -1;
}

QZ_INT32 prc_psrdopb(const std::uint8_t* frame, std::uint32_t length) {
  if (length < kDopBytes) {
    GNSS_LOG(kLogError, "err msglength[%u]\n", length);
    return -1;
  }
  const float pdop = field<float>(frame, 32);
  const float hdop = field<float>(frame, 36);
  const DAT_STRUCT_DOP dop{pdop, hdop, std::sqrt(pdop * pdop - hdop * hdop),
                           field<float>(frame, 44)};
  return published(DAT_ID_DOP, &dop, sizeof dop) ? 0 : -1;
}

// Copies the three doubles of the station's position as they come, with no change of unit or
// frame.
QZ_INT32 prc_refstationb(const std::uint8_t* frame, std::uint32_t length) {
  if (length < kBaseBytes) {
    GNSS_LOG(kLogError, "err msglength[%u]\n", length);
    return -1;
  }
  const DAT_STRUCT_BASE_POSITION base{field<double>(frame, 32), field<double>(frame, 40),
                                      field<double>(frame, 48)};
  return published(DAT_ID_BASE_POSITION, &base, sizeof base) ? 0 : -1;
}

// Finds the slot for the system codes of the visibility log, where 5 is Galileo and 6 is BeiDou.
// The tracking log numbers them 3 and 4, so this function can't serve prc_trackstat. A PRN outside
// the table gives null and the caller skips that satellite.
SV_INFO* entry_of(std::uint32_t system, std::uint32_t prn) {
  SatTables& t = decoder().satellites;
  switch (system) {
    case 0:
      return prn >= 1 && prn <= 32 ? &t.gps[prn - 1] : nullptr;
    case 1:
      return prn >= 1 && prn <= 24 ? &t.glo[prn - 1] : nullptr;
    case 2:
      return prn >= 120 && prn <= 138 ? &t.sbas[prn - 120] : nullptr;
    case 5:
      return prn >= 1 && prn <= 36 ? &t.gal[prn - 1] : nullptr;
    case 6:
      return prn >= 1 && prn <= 30 ? &t.bds[prn - 1] : nullptr;
    default:
      return nullptr;
  }
}

// Stores elevation and azimuth in the satellite tables and publishes nothing itself: the values go
// out with the next tracking log, which then clears them.
QZ_INT32 prc_satvis2(const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr || length == 0) {
    GNSS_LOG(kLogError, "Parmarter error, please check\n");
    return -1;
  }
  if (length < kVisibilityHeader) return -1;
  const std::uint32_t system = field<std::uint32_t>(frame, 28);
  const std::uint32_t count = field<std::uint32_t>(frame, 40);
  // A count of zero or above 32 ends the work without an error. The length check after it relies
  // on this bound: 32 records need 44 + 40 * 32 = 1324 bytes.
  if (count == 0 || count > 32) return 0;
  if (length < kVisibilityHeader + static_cast<std::uint64_t>(kVisibilityRecord) * count) return -1;
  // Systems without a table are passed over quietly, since they are no fault of the frame.
  if (system != 0 && system != 1 && system != 2 && system != 5 && system != 6) return 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* record = frame + kVisibilityHeader + kVisibilityRecord * i;
    SV_INFO* sv = entry_of(system, field<std::uint16_t>(record, 0));
    // One satellite outside its table's range does not stop the rest of the log.
    if (sv == nullptr) continue;
    sv->elevation = whole<std::uint32_t>(field<double>(record, 8));
    sv->azimuth = whole<std::uint16_t>(field<double>(record, 16));
  }
  return 0;
}

// Which band a tracking record's signal type is, by system: 0 L1, 1 L2, 2 L5; -1 none.
int band_of(std::uint32_t system, std::uint32_t signal) {
  // True when the signal is in the given set. The chains below take the first set that matches,
  // and a signal in none of them gives -1.
  const auto in = [signal](std::initializer_list<std::uint32_t> set) {
    for (const std::uint32_t s : set) {
      if (s == signal) return true;
    }
    return false;
  };
  switch (system) {
    case 0:
      return in({0}) ? 0 : in({5, 9, 17}) ? 1 : in({14}) ? 2 : -1;
    case 1:
      return in({0}) ? 0 : in({1, 5}) ? 1 : in({6}) ? 2 : -1;
    case 2:
      return in({0}) ? 0 : in({6}) ? 2 : -1;
    case 3:
      return in({2}) ? 0 : in({12}) ? 1 : in({17}) ? 2 : -1;
    case 4:
      return in({0, 4}) ? 0 : in({1, 5}) ? 1 : in({2, 6}) ? 2 : -1;
    default:
      return -1;
  }
}

// Merges the per-signal channel records into one entry per satellite, publishes the list and
// empties the tables. A satellite tracked on three bands fills three records but a single SV_INFO.
QZ_INT32 prc_trackstat(const std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr || length == 0) {
    GNSS_LOG(kLogError, "Parmarter error, please check\n");
    return -1;
  }
  if (length < kTrackHeader) return -1;
  const std::int32_t channels = field<std::int32_t>(frame, 40);
  // Returns before the tables are touched, so the angles gathered so far stay for a later tracking
  // log.
  if (channels <= 0) return 0;
  // Whole records that the frame can hold; the division drops a partial one and trailing bytes.
  // With 208 bytes, 164 / 40 gives 4. Taking the smaller of this and the declared count keeps the
  // loop inside the frame.
  const std::uint64_t fits = (length - kTrackHeader) / kTrackRecord;
  const std::uint64_t records = std::min<std::uint64_t>(static_cast<std::uint64_t>(channels), fits);
  SatTables& t = decoder().satellites;
  for (std::uint64_t i = 0; i < records; ++i) {
    const std::uint8_t* record = frame + kTrackHeader + kTrackRecord * i;
    const std::int32_t prn = field<std::int16_t>(record, 0);
    // PRN 0 marks a channel that tracks nothing.
    if (prn == 0) continue;
    const std::uint32_t status = field<std::uint32_t>(record, 4);
    // The system is in bits 16 to 18 and the signal type in bits 21 to 25. A status of 0x01830000
    // gives system 3 and signal 12, which band_of turns into band 1.
    const std::uint32_t system = (status >> 16) & 0x7;
    const int band = band_of(system, (status >> 21) & 0x1F);
    if (band < 0) continue;
    SV_INFO* sv = nullptr;
    GALAXY_TYPE type = GALAXY_GPS;
    std::int32_t stored = prn;
    switch (system) {
      case 0:
        sv = prn >= 1 && prn <= 32 ? &t.gps[prn - 1] : nullptr;
        break;
      case 1:
        // GLONASS satellites come as 38 to 61 in this log. They are stored as slots 1 to 24, the
        // numbering of the visibility log, so both logs meet in one entry: 45 goes to index 7 and
        // is stored as 8.
        sv = prn >= 38 && prn <= 61 ? &t.glo[prn - 38] : nullptr;
        type = GALAXY_GLO;
        stored = prn - 37;
        break;
      case 2:
        sv = prn >= 120 && prn <= 138 ? &t.sbas[prn - 120] : nullptr;
        type = GALAXY_SBAS;
        break;
      case 3:
        sv = prn >= 1 && prn <= 30 ? &t.gal[prn - 1] : nullptr;
        type = GALAXY_GALILEO;
        break;
      case 4:
        sv = prn >= 1 && prn <= 30 ? &t.bds[prn - 1] : nullptr;
        type = GALAXY_BDS;
        break;
    }
    if (sv == nullptr) continue;
    const float cn0 = field<float>(record, 20);
    // A zero in this word means the observation was not rejected. L5 records do not count towards
    // use.
    const bool used = field<std::uint32_t>(record, 32) == 0 && band <= 1;
    sv->prn = static_cast<std::uint8_t>(stored);
    sv->type = type;
    if (band == 0) sv->L1 = cn0;
    if (band == 1) sv->L2 = cn0;
    // For Galileo, an L5 strength under 0.1 does not overwrite the value already stored.
    if (band == 2 && (system != 3 || std::fabs(cn0) >= 0.1f)) sv->L5 = cn0;
    // For GPS, GLONASS and BeiDou the L1 record sets the flag either way, so it can also clear one
    // set by an earlier L2 record. In the remaining cases a record can raise the flag but not
    // lower it.
    if (band == 0 && (system == 0 || system == 1 || system == 4)) {
      sv->use = used;
    } else if (used) {
      sv->use = 1;
    }
  }
  DAT_STRUCT_SV_TRACK list{};
  std::uint32_t n = 0;
  // Appends the live entries of one table to the list. All five calls share n, and a count grows
  // only when an entry is really stored, so the five counts add up to the length of the list.
  const auto collect = [&](auto& table, std::uint32_t& count) {
    for (SV_INFO& sv : table) {
      // The PRN is filled in by tracking records alone, so an entry that has just angles from the
      // visibility log is left out.
      if (sv.prn == 0) continue;
      // Tracked in name but with no signal on any band and not in use: dropped from the list.
      if (sv.L1 == 0.0f && sv.L2 == 0.0f && sv.L5 == 0.0f && sv.use == 0) {
        sv = {};
        continue;
      }
      if (n < kMaxTrackedSatellites) {
        list.sv_info[n++] = sv;
        ++count;
      }
    }
  };
  // The call order fixes the order of the satellites in the list, and decides who is left out once
  // kMaxTrackedSatellites is reached: the later tables lose first.
  collect(t.gps, list.gps_num);
  collect(t.glo, list.glo_num);
  collect(t.bds, list.bds_num);
  collect(t.sbas, list.sbas_num);
  collect(t.gal, list.galileo_num);
  const bool ok = publish(DAT_ID_SV_TRACK, &list, sizeof list) == 0;
  if (!ok) GNSS_LOG(kLogError, "novatel publish satellites info error@device_pub_dat err\n");
  // Done even after a failed publish, so signals of satellites that have set do not linger. It
  // also drops the angles, which the next visibility log has to supply again.
  t = {};
  return ok ? 0 : -1;
}

// Reads a fixed-width number out of a longer string. The count may be at most 7, as the eighth
// byte of the buffer has to stay zero to end the text. strtol stops at the first non-digit and
// gives 0 when there is none to read.
int decimal(const char* text, int count) {
  char digits[8] = {};
  std::memcpy(digits, text, static_cast<std::size_t>(count));
  return static_cast<int>(std::strtol(digits, nullptr, 10));
}

// Keeps the software string in a file and derives from it the RTCM 3 format to use, which
// novatel_get_version hands out later.
QZ_INT32 prc_versionb(const std::uint8_t* frame, std::uint32_t length) {
  if (length < kVersionBytes) {
    GNSS_LOG(kLogError, "err msglength[%u]\n", length);
    return -1;
  }
  // One byte more than is copied, so the strings are terminated even when all 16 characters are
  // filled.
  char software[17] = {};
  char hardware[17] = {};
  std::memcpy(software, frame + 84, 16);
  std::memcpy(hardware, frame + 68, 16);
  // A file that cannot be opened is passed over; the correction format is still worked out.
  if (std::FILE* file = std::fopen(kVersionFile, "w")) {
    std::fputs(software, file);
    std::fclose(file);
  }
  AUTO_DIFF_DATA_STRUCT& diff = decoder().auto_diff;
  std::memcpy(diff.gnss_hard_version, hardware + 8, 4);
  const int number = decimal(software + 4, 5);
  const int sub = decimal(software + 13, 2);
  // Below 60300 the older format is chosen and above it the newer; at exactly 60300 the second
  // number decides, so 60 gives DAT_ID_RTCMV3 and 61 gives DAT_ID_RTCMV32. Text that is not a
  // number counts as 0 and so gives DAT_ID_RTCMV3.
  diff.dat_id = number < 60300   ? DAT_ID_RTCMV3
                : number > 60300 ? DAT_ID_RTCMV32
                : sub > 60       ? DAT_ID_RTCMV32
                                 : DAT_ID_RTCMV3;
  return 0;
}

// Sends the raw frame on, header included, with the time of week in tenths of a second as its
// count: 345600200 ms gives 3456002. A failed publish is logged but not returned as an error.
QZ_INT32 prc_rangecmpb(const std::uint8_t* frame, std::uint32_t length) {
  const std::uint32_t cnt = field<std::uint32_t>(frame, binary_header::kMillisecs) / 100;
  if (publish_in_pieces(DAT_ID_RAW, frame, length, cnt) != 0) {
    GNSS_LOG(kLogError, "@device_pub_dat DAT_ID_RAW err\n");
  }
  return 0;
}

// The correction payload behind the header; null, logged, when the frame does not hold it or it
// is longer than an output record (a cut correction would be worse than none).
const std::uint8_t* payload_of(const std::uint8_t* frame, std::uint32_t length,
                               std::uint32_t& payload_length) {
  // The length of the header is read from the frame itself, so a longer header moves the start of
  // the payload with it.
  const std::uint32_t header = frame[binary_header::kHeaderLength];
  payload_length = field<std::uint16_t>(frame, binary_header::kBodyLength);
  if (length < header + payload_length) {
    GNSS_LOG(kLogDebug, "correction is not long enough...\n");
    return nullptr;
  }
  if (payload_length > kDispatchBytes) {
    GNSS_LOG(kLogError, "correction of %u bytes dropped\n", payload_length);
    return nullptr;
  }
  // Points into the caller's frame, so it is good only as long as that buffer is.
  return frame + header;
}

// Publishes the correction without its NovAtel header. A payload that payload_of refuses gives 0,
// as it has been logged there; -1 is kept for a failed publish.
QZ_INT32 pass_correction(DAT_ID id, const std::uint8_t* frame, std::uint32_t length) {
  std::uint32_t payload_length = 0;
  const std::uint8_t* payload = payload_of(frame, length, payload_length);
  if (payload == nullptr) return 0;
  if (publish(id, payload, payload_length) == 0) return 0;
  GNSS_LOG(kLogError, "novatel_prc_difdata_from_oem_cmr @ device_pub_dat err\n");
  return -1;
}

// Sends an RTCM 2 message to one of two outputs. Types 18 and 19 never go out as DAT_ID_RTD; the
// others do when that output runs at 1 Hz. Whatever is not sent there goes to DAT_ID_RTCM if that
// one is at 1 Hz, and is dropped otherwise.
QZ_INT32 pass_rtcm2(std::uint32_t msgid, const std::uint8_t* frame, std::uint32_t length) {
  std::uint32_t payload_length = 0;
  const std::uint8_t* payload = payload_of(frame, length, payload_length);
  if (payload == nullptr) return 0;
  const bool type_18_19 = msgid == RTCM1819B || msgid == RTCM1819B1 || msgid == RTCM1819B2;
  if (!type_18_19 && stored_rate(DAT_ID_RTD) == DAT_FRQ_1HZ) {
    publish(DAT_ID_RTD, payload, payload_length);
  } else if (stored_rate(DAT_ID_RTCM) == DAT_FRQ_1HZ) {
    publish(DAT_ID_RTCM, payload, payload_length);
  }
  return 0;
}

// Unlike the other corrections, this one is published with its own header, as the whole frame is
// what the receiving end gets. The limit therefore applies to the full length.
QZ_INT32 pass_novatelx(const std::uint8_t* frame, std::uint32_t length) {
  if (length > kDispatchBytes) {
    GNSS_LOG(kLogError, "correction of %u bytes dropped\n", length);
    return 0;
  }
  if (publish(DAT_ID_SCMR, frame, length) != 0) {
    GNSS_LOG(kLogError, "novatel_prc_difdata_from_oem_cmr @ device_pub_dat err\n");
    return -1;
  }
  GNSS_LOG(kLogDebug, "novatel pub dat: SCMR %u\r\n", length);
  return 0;
}

// The payload is a complete RTCM 3 frame. It is handed to the shared RTCM code, and then both
// grouped formats get their chance to publish.
QZ_INT32 group_rtcm3(std::uint32_t msgid, std::uint8_t* frame, std::uint32_t length) {
  const std::uint32_t header = frame[binary_header::kHeaderLength];
  const std::uint32_t payload_length = field<std::uint16_t>(frame, binary_header::kBodyLength);
  if (length < header + payload_length) {
    GNSS_LOG(kLogDebug, "novatel_prc_difdata_from_oem_rtcm is not long enough...\n");
    return 0;
  }
  // Has to come before the message is processed, or the unadjusted epoch would go into the group.
  // It changes the caller's buffer, which is why the frame is not const here.
  if (msgid == RTCM1084B) novatel_modify_1084(frame + header, payload_length);
  gnss_rtcm_msg_process(frame + header, payload_length, OEM_TYPE_NOVATEL);
  gnss_rtcm_rtcm3_pub();
  gnss_rtcm_rtcm32_pub();
  return 0;
}

}  // namespace

void novatel_modify_1084(std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr || length < kMinimum1084) return;
  // The last three bytes are the CRC and cover everything before them, so length - 3 is both the
  // number of bytes checked and the place of the CRC.
  const std::uint32_t crc = crc24q(frame, static_cast<int>(length - 3));
  if (getbitu(frame, static_cast<int>(length - 3) * 8, 24) != crc) return;  // damaged: left alone
  // 24 bits of frame header, 12 of message number, 12 of station id and 3 of day come first, which
  // puts the 27-bit time of day in milliseconds at bit 51.
  std::uint32_t t = getbitu(frame, 51, 27);
  // A time of 45000950 becomes 45001000; one that ends in exactly 900 stays as it is.
  if (t % 1000 > 900) t = t / 1000 * 1000 + 1000;
  setbitu(frame, 51, 27, t);
  // The CRC has to be computed after the new time is in place, or receivers of the frame would
  // reject it.
  setbitu(frame, static_cast<int>(length - 3) * 8, 24, crc24q(frame, static_cast<int>(length - 3)));
}

// Takes one frame with the NovAtel framing above. Any result but success is passed back unchanged,
// before the message is looked at.
PRC_RSLT novatel_prc_binary(FrameInput& input) {
  BinaryFrame frame{};
  const PRC_RSLT read = read_binary_frame(input, kFraming, frame);
  if (read != PRC_RSLT_SUC) return read;
  if (novatel_process_msgid(frame.id, input.message, frame.length) == -1) {
    GNSS_LOG(kLogError, "@novatel_process_msgid err \n");
    return PRC_RSLT_UNKNOWN;
  }
  return PRC_RSLT_SUC;
}

// Collects a frame of the second kind, whose 8-byte header holds the message id at byte 4 and the
// length at byte 6. The first 3 bytes are already in the message when this is called.
PRC_RSLT novatel_prc_binary_novatelx(FrameInput& input) {
  if (!input.take(3, kNovatelXHeader - 3)) {
    GNSS_LOG(kLogDebug, "novatelx diff data parsing unlong.-------1\r\n");
    return PRC_RSLT_UNLONG;
  }
  const std::uint32_t declared = field<std::uint16_t>(input.message, 6);
  // The body is padded to a multiple of 8, and 12 more bytes belong to the frame. A declared
  // length of 20 gives 24 and a frame of 36, of which 28 are still to be taken. Even a declared
  // length of 0 gives 12, so the subtraction of the header below cannot wrap.
  const std::uint32_t padded = (declared + 7) / 8 * 8;
  const std::uint32_t length = padded + 12;
  if (length > kMessageBytes) {  // a length that cannot be: a false start, as a failed check
    GNSS_LOG(kLogError, "novatelx diff data too long err!\r\n");
    return PRC_RSLT_UNCHECK;
  }
  if (!input.take(kNovatelXHeader, length - kNovatelXHeader)) return PRC_RSLT_UNLONG;
  if (novatel_process_msgid(field<std::uint16_t>(input.message, 4), input.message, length) == -1) {
    GNSS_LOG(kLogError, "@novatel_process_msgid err \n");
    return PRC_RSLT_UNKNOWN;
  }
  return PRC_RSLT_SUC;
}

// Picks the handler by message id. An id without a case returns 0, so a log nobody handles is not
// an error. Handlers may change the frame in place, as the RTCM 1084 case does.
QZ_INT32 novatel_process_msgid(std::uint32_t msgid, std::uint8_t* frame, std::uint32_t length) {
  if (frame == nullptr) {
    GNSS_LOG(kLogError,
             "novatel_process_msgid@ msgid < 0 || msgbuf == NULL || msglength < 0 err\n");
    return -1;
  }
  QZ_INT32 result = 0;
  switch (msgid) {
    case RTCAOBSB:
    case RTCA1B:
    case RTCAREFB:
      result = pass_correction(DAT_ID_RTCA, frame, length);
      break;
    case VERSIONB:
      result = prc_versionb(frame, length);
      // The version is needed once, so its log is switched off as soon as one arrives.
      novatel_set_versionb(DAT_FRQ_OFF);
      break;
    case RAWEPHEMB:
    case GLOEPHEMERISB:
    case GALILEOEPHEMB:
    case BDSEPHEMERISBN:
    case BDSEPHEMERISB:
      // Ephemeris frames of every listed system go out whole and undecoded, header included.
      if (publish(DAT_ID_EPH, frame, length) != 0) {
        GNSS_LOG(kLogError, "novatel_prc_rawephemb@device_pub_dat err\n");
        result = -1;
      }
      break;
    case BESTPOSB:
      result = prc_bestposb(frame, length);
      break;
    case TRACKSTAT:
      result = prc_trackstat(frame, length);
      break;
    case CMROBSB:
    case CMRREFB:
    case CMRDESCB:
    case CMRGLOOBSB:
      result = pass_correction(DAT_ID_CMR, frame, length);
      break;
    case CMRPLUSB:
      result = pass_correction(DAT_ID_CMR2, frame, length);
      break;
    case RTCM1B:
    case RTCM1819B1:
    case RTCM1819B2:
    case RTCM3B:
    case RTCM22B:
    case RTCM1819B:
    case RTCM31B:
    case RTCM32B:
      result = pass_rtcm2(msgid, frame, length);
      break;
    case RANGECMPB:
      result = prc_rangecmpb(frame, length);
      break;
    case PSRDOPB:
      result = prc_psrdopb(frame, length);
      break;
    case REFSTATIONB:
      result = prc_refstationb(frame, length);
      break;
    case RTCM1005B:
    case RTCM1006B:
    case RTCM1004B:
    case RTCM1008B:
    case RTCM1012B:
    case RTCM1033B:
    case RTCM1074B:
    case RTCM1084B:
    case RTCM1124B:
      result = group_rtcm3(msgid, frame, length);
      break;
    case RTCM1019B:
    case RTCM1020B:
      result = pass_correction(DAT_ID_DIFFEPH, frame, length);
      break;
    case SATVIS2:
      result = prc_satvis2(frame, length);
      break;
    case NOVATELXOBSB:
    case NOVATELXREFB:
      result = pass_novatelx(frame, length);
      break;
    default:
      return 0;
  }
  if (result == -1) GNSS_LOG(kLogError, "@ iReturn == err \n");
  return result;
}

// Hands out a copy of the record. Until a version log has been decoded, that record is still
// zeroed.
QZ_INT32 novatel_get_version(AUTO_DIFF_DATA_STRUCT* out) {
  if (out == nullptr) return -1;
  *out = decoder().auto_diff;
  return 0;
}

}  // namespace qz::gnss
