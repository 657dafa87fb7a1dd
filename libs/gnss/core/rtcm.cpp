/*
 * Files checked correction frames and passes them on. An RTCM 3 frame goes from common_prc_rtcmv3
 * to gnss_rtcm_msg_process, which publishes an ephemeris at once and stores other listed messages
 * in the shared RtcmState by number. A frame that closes its epoch sets msm_over or legacy_over,
 * and the matching publisher then joins the stored messages into one block. The list must be set
 * up by gnss_rtcm_list_init first, or no message number is found. RTCM 2 and CMR frames are not
 * stored: they are published singly, depending on the stored rates.
 */
#include "libs/gnss/core/rtcm.h"

#include <array>
#include <cstring>

#include "libs/gnss/common/basics.h"
#include "libs/gnss/core/frame_check.h"
#include "libs/gnss/core/log.h"

namespace qz::gnss {
namespace {

constexpr std::uint32_t kListIds[12] = {1004, 1005, 1006, 1008, 1012, 1033,
                                        1074, 1084, 1094, 1124, 1104, 1114};
constexpr std::uint32_t kMsmBlockBytes = 6144;
constexpr std::uint32_t kLegacyBlockBytes = 800;
constexpr std::uint32_t kExtraBytes = 1024;
constexpr std::uint32_t kBdsLeadSeconds = 14;
constexpr std::uint32_t kStationRepeatEpochs = 4;
// The last bit read is bit 78, which lies in the tenth byte (78 / 8 = 9, counted from 0).
constexpr std::uint32_t kEpochBitBytes = 10;  // frames whose epoch flags and times are read

// Reverses the order of six bits, because RTCM 2 bytes carry their data bits lowest first: 6
// (000110) becomes 24 (011000).
constexpr std::array<std::uint8_t, 64> make_swap_table() {
  std::array<std::uint8_t, 64> table{};
  for (std::uint8_t i = 0; i < 64; ++i) {
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 6; ++bit) reversed |= ((i >> bit) & 1) << (5 - bit);
    table[i] = reversed;
  }
  return table;
}
constexpr auto g_gnss_swap = make_swap_table();

RtcmState& rtcm() { return library().rtcm; }

RtcmItem* item_of(std::uint32_t id) {
  for (RtcmItem& item : rtcm().items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// The ephemerides, published as they come: every one that a driver's set-up asks the receiver for
// (1045, the Galileo F/NAV ephemeris, by the Unicore base set-up).
bool is_ephemeris(std::uint32_t number) {
  return number == 63 || number == 1019 || number == 1020 || number == 1045 || number == 4011;
}

// A block being built from the stored messages.
struct Block {
  std::uint8_t* bytes;
  std::uint32_t capacity;
  std::uint32_t used = 0;

  // A message that does not fit is left out whole, never cut, so the block holds only complete
  // frames; a shorter one after it may still fit.
  void append(const RtcmItem& item) {
    if (static_cast<std::uint64_t>(used) + item.length > capacity) {
      GNSS_LOG(kLogError, "RTCM [%u] length %u, remain length %u!\n", item.id, item.length,
               capacity - used);
      return;
    }
    std::memcpy(bytes + used, item.bytes.data(), item.length);
    used += item.length;
  }
};

// Turns a millisecond field into whole seconds. When several frames are stored under one number,
// the time is that of the first.
std::uint32_t epoch_seconds(const RtcmItem& item, int bit, int length) {
  return getbitu(item.bytes.data(), bit, length) / 1000;
}

bool subscribed_above_auto(DAT_ID id) { return stored_rate(id) > DAT_FRQ_AUTO; }

// Runs once a finished MSM epoch is noted, before its block is built. A station message missing
// from four epochs in a row is left alone; at the fifth the count passes 4 and the stored bytes
// are armed again. This works because publishing sets only the length to 0 and leaves the bytes,
// with last_length telling how many there were.
void resend_station_messages() {
  RtcmState& state = rtcm();
  const std::pair<std::uint32_t, std::uint32_t*> stations[] = {
      {1005, &state.missed_1005}, {1006, &state.missed_1006}, {1033, &state.missed_1033}};
  for (const auto& [id, missed] : stations) {
    RtcmItem* item = item_of(id);
    if (item == nullptr) continue;
    if (item->msm_pending == 1) {
      *missed = 0;
    } else if (++*missed > kStationRepeatEpochs) {
      *missed = 0;
      item->msm_pending = 1;
      item->length = item->last_length;
    }
  }
}

}  // namespace

void gnss_rtcm_list_init() {
  for (std::size_t i = 0; i < rtcm().items.size(); ++i) rtcm().items[i].id = kListIds[i];
}

// Copies only when the whole source fits; a source exactly as long as the destination is accepted.
// On -1 the destination is unchanged.
QZ_INT32 common_memcpy(void* destination, QZ_INT32 destination_size, const void* source,
                       QZ_INT32 source_length) {
  if (destination == nullptr || source == nullptr) {
    GNSS_LOG(kLogError, "pcDestBuf or pcSrcBuf is null !\n");
    return -1;
  }
  if (source_length < 0 || source_length > destination_size) {
    GNSS_LOG(kLogError, "iSrcLen[%d] > iDestLen[%d] data length is too long !\n", source_length,
             destination_size);
    return -1;
  }
  std::memcpy(destination, source, static_cast<std::size_t>(source_length));
  return 0;
}

PRC_RSLT common_prc_rtcmv3(FrameInput& input) {
  // The ten length bits count the payload alone; three header bytes and three CRC bytes come on
  // top. A payload of 19 makes a frame of 25 bytes, of which 22 are still to be taken after the
  // header.
  const std::uint32_t length = getbitu(input.message, 14, 10);
  if (length + 6 > kMessageBytes) {
    GNSS_LOG(kLogError, "utemplen[%u] + 6 > MAX_LEN ,get err data\n", length);
    return PRC_RSLT_UNKNOWN;
  }
  if (!input.take(3, length + 3)) return PRC_RSLT_UNLONG;
  if (!frame_intact(FrameCheck::kRtcm3, input.message, length + 6)) return PRC_RSLT_UNCHECK;
  // The result is not used: a frame with an unlisted number is still a good frame and is consumed.
  // The MSM block must come before the legacy one, because it looks at legacy_over, which the
  // legacy publisher clears.
  gnss_rtcm_msg_process(input.message, length + 6, input.oem);
  gnss_rtcm_rtcm32_pub();
  gnss_rtcm_rtcm3_pub();
  return PRC_RSLT_SUC;
}

QZ_INT32 gnss_rtcm_msg_process(const std::uint8_t* frame, std::uint32_t length, OEM_TYPE oem) {
  // The header, the message number and the CRC: six bytes at least.
  if (frame == nullptr || length < 6 || length > kRtcmItemBytes) {
    GNSS_LOG(kLogError, "pMsgBuffer ==NULL or uMsgLen=%u \n", length);
    return -1;
  }
  // The message number is the first 12 bits after the 24-bit header.
  const std::uint32_t number = getbitu(frame, 24, 12);
  if (is_ephemeris(number)) {
    if (publish(DAT_ID_DIFFEPH, frame, length) == 0) return 0;
    GNSS_LOG(kLogError, "device_pub_dat DAT_ID_DIFFEPH err\n");
    return -1;
  }
  RtcmItem* item = item_of(number);
  if (item == nullptr) {
    insert_unExpectedRtcm(static_cast<QZ_INT32>(number));
    return -1;
  }
  const bool legacy_epoch = number == 1004 || number == 1104 || number == 1012;
  const bool msm_epoch =
      number == 1074 || number == 1084 || number == 1094 || number == 1114 || number == 1124;
  if ((legacy_epoch || msm_epoch) && length < kEpochBitBytes) {
    GNSS_LOG(kLogError, "rtcm %u too short: %u\n", number, length);
    return -1;
  }
  // When the new frame would overflow the store, the older frames of this number are dropped and
  // it starts afresh. The length check at the top ensures that a single frame fits.
  if (item->length + length > kRtcmItemBytes) item->length = 0;
  std::memcpy(item->bytes.data() + item->length, frame, length);
  item->length += length;
  // Each publisher clears only its own pending mark, so a station message taken for one block
  // stays marked for the other.
  item->legacy_pending = item->msm_pending = item->legacy_seen = item->msm_seen = 1;

  RtcmState& state = rtcm();
  // The flag after the epoch time is 0 in the last message of an epoch. Header 24, number 12,
  // station 12 and a 30-bit time put it at bit 78; the time in 1012 has 27 bits, which puts it at
  // bit 75.
  if (number == 1004 || number == 1104) {
    if (getbitu(frame, 78, 1) == 0) state.legacy_over = true;
  } else if (number == 1012) {
    if (getbitu(frame, 75, 1) == 0) state.legacy_over = true;
  } else if (msm_epoch && getbitu(frame, 78, 1) == 0) {
    state.msm_over = true;
  }
  if (state.msm_over && oem == OEM_TYPE_TRIMBLE) resend_station_messages();
  return 0;
}

// Builds the block in the order 1074, 1084, 1094, 1124, then the station messages. DAT_ID_RTCMV32
// gets it as it is; DAT_ID_RTCMV3X gets it with 1114 put in before 1124. Taken messages are used
// up even when neither output is subscribed.
QZ_INT32 gnss_rtcm_rtcm32_pub() {
  RtcmState& state = rtcm();
  if (!state.msm_over) return -1;
  state.msm_over = false;
  std::array<std::uint8_t, kMsmBlockBytes> bytes;
  Block block{bytes.data(), kMsmBlockBytes};
  std::array<std::uint8_t, kExtraBytes> extra;
  std::uint32_t extra_length = 0;
  std::uint32_t insert_at = 0;
  bool has_1114 = false;
  std::uint32_t t = 0;
  std::uint32_t t_glonass = 0;

  const auto take = [&block](std::uint32_t id, auto&& before) {
    RtcmItem* item = item_of(id);
    if (item == nullptr || !item->msm_pending) return;
    // The time must be read here, before the length is cleared and the next frame overwrites the
    // bytes.
    before(*item);
    block.append(*item);
    item->msm_pending = 0;
    item->length = 0;
  };
  take(1074, [&](const RtcmItem& item) { t = epoch_seconds(item, 48, 30); });
  take(1084, [&](const RtcmItem& item) { t_glonass = epoch_seconds(item, 51, 27); });
  take(1094, [&](const RtcmItem& item) {
    if (t == 0) t = epoch_seconds(item, 48, 30);
  });
  if (RtcmItem* item = item_of(1114); item && item->msm_pending) {
    // Remembers where 1114 belongs. It is kept apart because only the DAT_ID_RTCMV3X block
    // contains it.
    insert_at = block.used;
    if (item->length <= kExtraBytes) {
      std::memcpy(extra.data(), item->bytes.data(), item->length);
      extra_length = item->length;
      has_1114 = true;
    } else {
      GNSS_LOG(kLogError, "RTCM [%u] length %u, remain length %u!\n", item->id, item->length,
               kExtraBytes);
    }
    item->msm_pending = 0;
    item->length = 0;
  }
  take(1124, [&](const RtcmItem& item) {
    // BeiDou time runs 14 seconds behind GPS time, so 100000 here becomes 100014 on the scale of
    // the other constellations.
    if (t == 0) t = epoch_seconds(item, 48, 30) + kBdsLeadSeconds;
  });
  // GLONASS comes last because its field holds a time of day, not a time of week like the others.
  if (t == 0) t = t_glonass;

  bool station = false;
  // Only with low_frequency equal to 1 and t divisible by 5 does the second branch run: 100015
  // takes it, 100016 does not. That branch goes by msm_seen rather than by the pending mark.
  if (t % 5 != 0 || state.low_frequency != 1) {
    for (const std::uint32_t id : {1005u, 1006u, 1033u}) {
      RtcmItem* item = item_of(id);
      if (item == nullptr || !item->msm_pending) continue;
      block.append(*item);
      item->msm_pending = 0;
      // While legacy_over is set, the legacy block has still to be built from these bytes, so
      // their length is left for gnss_rtcm_rtcm3_pub to clear.
      if (!state.legacy_over) {
        item->last_length = item->length;
        item->length = 0;
      }
      station = true;
    }
  } else {
    for (const std::uint32_t id : {1005u, 1006u, 1033u}) {
      RtcmItem* item = item_of(id);
      if (item == nullptr || (id != 1033 && !item->msm_seen)) continue;
      block.append(*item);
      item->length = 0;
    }
    station = true;
  }
  if (block.used == 0) return 0;

  if (subscribed_above_auto(DAT_ID_RTCMV32)) {
    GNSS_DISPATCH_STR& out = dispatch_record(bytes.data(), block.used);
    out.cnt = t;
    out.div_flag = station ? 0 : 1;
    publish(DAT_ID_RTCMV32, &out, block.used);
  }
  if (subscribed_above_auto(DAT_ID_RTCMV3X)) {
    std::array<std::uint8_t, kDispatchBytes> joined;
    std::uint32_t length = block.used;
    if (has_1114) {
      // Joins three parts. With insert_at 500, 200 bytes of 1114 and a block of 900, bytes 0 to
      // 499 come from the block, 500 to 699 are 1114, and the other 400 end at 1099, giving a
      // length of 1100. If a part does not fit, this output is skipped, though DAT_ID_RTCMV32 may
      // already have gone out.
      if (common_memcpy(joined.data(), kDispatchBytes, bytes.data(),
                        static_cast<QZ_INT32>(insert_at)) != 0 ||
          common_memcpy(joined.data() + insert_at, kDispatchBytes - insert_at, extra.data(),
                        static_cast<QZ_INT32>(extra_length)) != 0 ||
          common_memcpy(joined.data() + insert_at + extra_length,
                        kDispatchBytes - insert_at - extra_length, bytes.data() + insert_at,
                        static_cast<QZ_INT32>(block.used - insert_at)) != 0) {
        GNSS_LOG(kLogError, "common_memcpy error!\n");
        return -1;
      }
      length += extra_length;
    } else {
      std::memcpy(joined.data(), bytes.data(), block.used);
    }
    GNSS_DISPATCH_STR& out = dispatch_record(joined.data(), length);
    out.cnt = t;
    out.div_flag = station ? 0 : 1;
    publish(DAT_ID_RTCMV3X, &out, length);
  }
  return 0;
}

QZ_INT32 gnss_rtcm_rtcm3_pub() {
  RtcmState& state = rtcm();
  if (!state.legacy_over) return -1;
  std::array<std::uint8_t, kLegacyBlockBytes> bytes;
  Block block{bytes.data(), kLegacyBlockBytes};
  // Stays 1 only when the block has nothing but 1004 and 1012; any message taken in the loop below
  // sets it to 0.
  QZ_BOOL div_flag = 1;
  const auto take = [&block](std::uint32_t id) {
    RtcmItem* item = item_of(id);
    if (item == nullptr || !item->legacy_pending) return false;
    // The message counts as taken even if append left it out for lack of room, so it is not
    // carried into the next epoch.
    block.append(*item);
    item->legacy_pending = 0;
    item->length = 0;
    return true;
  };
  take(1004);
  take(1012);
  for (const std::uint32_t id : {1006u, 1008u, 1033u, 1104u, 1005u}) {
    if (take(id)) div_flag = 0;
  }
  if (block.used != 0) {
    GNSS_DISPATCH_STR& out = dispatch_record(bytes.data(), block.used);
    out.div_flag = div_flag;
    publish(DAT_ID_RTCMV3, &out, block.used);
  }
  state.legacy_over = false;
  return 0;
}

// A 0 entry marks a free slot, which is why number 0 is turned away. A number already listed
// returns early, so the list is logged only when a new one turns up; once the list is full, a
// further number is logged each time but not kept.
void insert_unExpectedRtcm(QZ_INT32 number) {
  if (number == 0) return;
  auto& list = rtcm().unexpected;
  for (std::uint32_t& entry : list) {
    if (entry == static_cast<std::uint32_t>(number)) return;
    if (entry == 0) {
      entry = static_cast<std::uint32_t>(number);
      break;
    }
  }
  GNSS_LOG(kLogInfo, "UnExpectedRtcmList:\n");
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] != 0) GNSS_LOG(kLogInfo, "UnExpectedRtcm[%zu] %u\n", i, list[i]);
  }
  GNSS_LOG(kLogInfo, "UnExpectedRtcmList end\n");
}

PRC_RSLT common_prc_rtcm(FrameInput& input) {
  // Seven bytes after the first three make ten, the two 30-bit header words that hold the frame
  // length.
  if (input.available() <= 6 || !input.peek(3, 7)) return PRC_RSLT_UNLONG;
  std::uint32_t words = 0;
  for (int i = 0; i < 10; ++i) {
    const std::uint8_t byte = input.message[i];
    if (!(byte & 0x40)) return PRC_RSLT_UNCHECK;
    // Ten bytes give 60 bits, of which the 32-bit value keeps the last: the second word in bits 0
    // to 29 and the end of the first word in bits 30 and 31.
    words = (words << 6) | g_gnss_swap[byte & 0x3F];
  }
  std::uint32_t frame_words = (words >> 9) & 0x1F;
  // The last bit of the first word tells that the data of the second is sent inverted. A field of
  // 26 (11010) then means 5 (00101); with the two header words that is 7 words of 5 bytes, so 35
  // bytes.
  if (words & (1u << 30)) frame_words = ~frame_words & 0x1F;
  const std::uint32_t length = (frame_words + 2) * 5;
  if (!input.take(3, length - 3)) return PRC_RSLT_UNLONG;
  if (!frame_intact(FrameCheck::kRtcm2, input.message, length)) return PRC_RSLT_UNCHECK;
  for (const DAT_ID id : {DAT_ID_RTCM, DAT_ID_RTD}) {
    if (stored_rate(id) != DAT_FRQ_1HZ) continue;
    if (publish(id, input.message, length) != 0) {
      GNSS_LOG(kLogError, "@ device_pub_dat!\n");
      return PRC_RSLT_UNKNOWN;
    }
  }
  return PRC_RSLT_SUC;
}

PRC_RSLT common_prc_cmr(FrameInput& input) {
  // The first take brings in the length byte that the second one reads, so their order matters. A
  // length of 100 asks for 102 more bytes from offset 4 and makes a frame of 106.
  if (!input.take(3, 1) || !input.take(4, static_cast<std::uint32_t>(input.message[3]) + 2)) {
    GNSS_LOG(kLogError, "mgsbuf PRC_RSLT_UNLONG\n");
    return PRC_RSLT_UNLONG;
  }
  const std::uint32_t length = static_cast<std::uint32_t>(input.message[3]) + 6;
  if (!frame_intact(FrameCheck::kSum8, input.message, length)) return PRC_RSLT_UNCHECK;
  // When both ids are set to 1 Hz the frame goes out as DAT_ID_CMR only; DAT_ID_START here means
  // that neither is.
  const DAT_ID id = stored_rate(DAT_ID_CMR) == DAT_FRQ_1HZ    ? DAT_ID_CMR
                    : stored_rate(DAT_ID_CMR2) == DAT_FRQ_1HZ ? DAT_ID_CMR2
                                                              : DAT_ID_START;
  if (id != DAT_ID_START && publish(id, input.message, length) != 0) {
    GNSS_LOG(kLogError, "device_pub_dat err\n");
    return static_cast<PRC_RSLT>(-1);
  }
  return PRC_RSLT_UNKNOWN;
}

}  // namespace qz::gnss
