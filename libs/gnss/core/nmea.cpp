/*
 * Frames NMEA sentences from a splitter's input, verifies them and hands them to the host.
 * common_prc_nmea looks ahead for the end, takes the bytes, checks the sum and calls
 * nmea_process_msgid, which picks a handler by address. GGA and GSA also leave values in the
 * shared NmeaState for the getters at the end, and GSV sentences collect there until their group
 * is complete. Records that carry a time or a running number go out through the shared dispatch
 * record, which the next use overwrites.
 */
#include "libs/gnss/core/nmea.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "libs/gnss/core/frame_check.h"
#include "libs/gnss/core/log.h"

namespace qz::gnss {
namespace {

constexpr std::uint32_t kMaxSentence = 300;
constexpr std::uint32_t kMaxField = 7;  // longer group counts are ignored
// Keeps one decimal of the time: 123519.25 is published as 1235192.
constexpr std::uint32_t kTimeMultiplier = 10;
constexpr std::uint64_t kFractionScaleLimit =
    1000000000;  // nine decimals  // the time count of sentences other than GGA

enum class Handling { kGga, kGsv, kGsa, kDispatch };

struct SentenceKind {
  std::string_view address;  // the characters after "$"
  Handling handling;
  DAT_ID id;
};

// Searched in order, first match wins. The id counts for kDispatch entries alone; the GGA, GSV and
// GSA paths name their own. Entries without a closing comma match by prefix.
constexpr SentenceKind kSentences[] = {
    {"GPGGA,", Handling::kGga, DAT_ID_GGA},      {"GNGGA,", Handling::kGga, DAT_ID_GGA},
    {"GLGGA,", Handling::kGga, DAT_ID_GGA},      {"BDGGA,", Handling::kGga, DAT_ID_GGA},
    {"GBGGA,", Handling::kGga, DAT_ID_GGA},      {"GPGSV,", Handling::kGsv, DAT_ID_GSV},
    {"GLGSV,", Handling::kGsv, DAT_ID_GSV},      {"BDGSV,", Handling::kGsv, DAT_ID_GSV},
    {"GBGSV,", Handling::kGsv, DAT_ID_GSV},      {"GQGSV,", Handling::kGsv, DAT_ID_GSV},
    {"GAGSV,", Handling::kGsv, DAT_ID_GSV},      {"GIGSV,", Handling::kGsv, DAT_ID_GSV},
    {"GBDGSV", Handling::kGsv, DAT_ID_GSV},      {"GPGSA,", Handling::kGsa, DAT_ID_GSA},
    {"GNGSA,", Handling::kGsa, DAT_ID_GSA},      {"GLGSA,", Handling::kGsa, DAT_ID_GSA},
    {"BDGSA,", Handling::kGsa, DAT_ID_GSA},      {"GPGST,", Handling::kDispatch, DAT_ID_GST},
    {"GNGST,", Handling::kDispatch, DAT_ID_GST}, {"GLGST,", Handling::kDispatch, DAT_ID_GST},
    {"GPRMC,", Handling::kDispatch, DAT_ID_RMC}, {"GNRMC,", Handling::kDispatch, DAT_ID_RMC},
    {"GLRMC,", Handling::kDispatch, DAT_ID_RMC}, {"GPGLL,", Handling::kDispatch, DAT_ID_GLL},
    {"GNGLL,", Handling::kDispatch, DAT_ID_GLL}, {"GLGLL,", Handling::kDispatch, DAT_ID_GLL},
    {"GPVTG,", Handling::kDispatch, DAT_ID_VTG}, {"GNVTG,", Handling::kDispatch, DAT_ID_VTG},
    {"GLVTG,", Handling::kDispatch, DAT_ID_VTG}, {"GPZDA,", Handling::kDispatch, DAT_ID_ZDA},
    {"GNZDA,", Handling::kDispatch, DAT_ID_ZDA}, {"GLZDA,", Handling::kDispatch, DAT_ID_ZDA},
    {"GPGRS,", Handling::kDispatch, DAT_ID_GRS}, {"GNGRS,", Handling::kDispatch, DAT_ID_GRS},
    {"GLGRS,", Handling::kDispatch, DAT_ID_GRS}, {"GPHDT,", Handling::kDispatch, DAT_ID_HDT},
    {"GNHDT,", Handling::kDispatch, DAT_ID_HDT}, {"GLHDT,", Handling::kDispatch, DAT_ID_HDT},
    {"GPROT,", Handling::kDispatch, DAT_ID_ROT}, {"GNROT,", Handling::kDispatch, DAT_ID_ROT},
    {"GLROT,", Handling::kDispatch, DAT_ID_ROT}, {"PGPPAD", Handling::kDispatch, DAT_ID_ADV},
    {"GPGNS,", Handling::kDispatch, DAT_ID_GNS},
};

constexpr std::pair<std::string_view, DAT_ID> kTrimbleSentences[] = {
    {"PTNL,PJK", DAT_ID_PJK}, {"PTNL,PJT", DAT_ID_PJT}, {"PTNL,AVR", DAT_ID_AVR},
    {"PTNL,BPQ", DAT_ID_BPQ}, {"PTNL,GGK", DAT_ID_GGK}, {"PTNL,VGK", DAT_ID_VGK},
    {"PTNL,VHD", DAT_ID_VHD},
};

// Which field of a sentence carries its UTC time, for the number published with it.
int time_field_of(DAT_ID id) {
  switch (id) {
    case DAT_ID_GST:
    case DAT_ID_RMC:
    case DAT_ID_ZDA:
    case DAT_ID_GRS:
    case DAT_ID_GNS:
      return 1;
    case DAT_ID_GLL:
      // Fields are counted from the address as 0; latitude, longitude and their two hemisphere
      // letters come first.
      return 5;
    case DAT_ID_PJK:
    case DAT_ID_AVR:
    case DAT_ID_GGK:
    case DAT_ID_VGK:
    case DAT_ID_VHD:
      // These begin with "PTNL" and the sentence's name, fields 0 and 1, so the time comes one
      // later.
      return 2;
    case DAT_ID_GSA:
    case DAT_ID_VTG:
    case DAT_ID_PJT:
    case DAT_ID_ADV:
    case DAT_ID_GBS:
    case DAT_ID_HDT:
    case DAT_ID_BPQ:
    case DAT_ID_ROT:
      return 0;  // published as the bare sentence
    default:
      // nmea_process_dispatch refuses such an id. GGA and GSV end up here too, since their own
      // handlers publish them.
      return -1;
  }
}

// Whether two sentences carry the same address field ("$GPGSV").
bool same_address(const std::uint8_t* a, std::uint32_t a_length, const std::uint8_t* b,
                  std::uint32_t b_length) {
  for (std::uint32_t i = 0; i < a_length && i < b_length; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == ',') return true;
  }
  // One of them ran out before a comma, so no whole address was compared.
  return false;
}

bool starts_with(const std::uint8_t* sentence, std::uint32_t length, std::uint32_t at,
                 std::string_view text) {
  return length >= at + text.size() && std::memcmp(sentence + at, text.data(), text.size()) == 0;
}

// A time field "hhmmss.sss" times `multiplier`, from its digits, so that no binary rounding
// takes a count off; cut towards zero like the product would be. 0 when the field holds no number.
std::uint32_t time_count_of(const char* text, std::uint32_t multiplier) {
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;
  std::uint64_t scale = 1;
  bool digits = false;
  const char* c = text;
  for (; *c >= '0' && *c <= '9'; ++c, digits = true) {
    whole = whole * 10 + static_cast<std::uint64_t>(*c - '0');
    // Keeping the whole part within 32 bits means neither the next digit nor the multiplication
    // below can overflow 64 bits.
    if (whole > 0xFFFFFFFFull) return 0;
  }
  if (*c == '.') {
    for (++c; *c >= '0' && *c <= '9'; ++c, digits = true) {
      // The loop's own step still runs, so the surplus digits are passed over without entering the
      // fraction.
      if (scale >= kFractionScaleLimit) continue;  // beyond what any count can show
      fraction = fraction * 10 + static_cast<std::uint64_t>(*c - '0');
      scale *= 10;
    }
  }
  if (!digits) return 0;
  // Whole and fraction are multiplied apart, in integers: 123519.25 times 10 is 1235190 plus 25 *
  // 10 / 100, which is 2, giving 1235192.
  const std::uint64_t count = whole * multiplier + fraction * multiplier / scale;
  return count > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(count);
}

std::uint32_t time_count(const std::uint8_t* sentence, std::uint32_t length, int field,
                         std::uint32_t multiplier) {
  // A field the sentence lacks leaves the text empty, and the count is then 0.
  char text[kNmeaFieldBytes] = "";
  nmea_get_field(sentence, length, text, static_cast<std::uint8_t>(field));
  return time_count_of(text, multiplier);
}

int field_int(const std::uint8_t* sentence, std::uint32_t length, int field) {
  char text[kNmeaFieldBytes] = "";
  nmea_get_field(sentence, length, text, static_cast<std::uint8_t>(field));
  // Decimals are cut off, so "1.8" gives 1, and an empty field gives 0.
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

// Finds the end of a sentence within the first n bytes: "*", two characters, then CR LF, or LF LF
// when `lf_lf` is set. The sentence length, or 0.
std::uint32_t sentence_end(const std::uint8_t* bytes, std::uint32_t n, bool lf_lf) {
  // The bound is written as a sum because n - 4 would wrap for a very short input. With the star
  // at i, the line feed is at i + 4 and the length is i + 5.
  for (std::uint32_t i = 0; i + 4 < n; ++i) {
    if (bytes[i] != '*' || bytes[i + 4] != '\n') continue;
    if (bytes[i + 3] == '\r' || (lf_lf && bytes[i + 3] == '\n')) return i + 5;
  }
  return 0;
}

// Looks ahead at what may be a sentence. Its length; 0 while it may still be arriving, and the
// cap when it has none within it.
PRC_RSLT frame_text(FrameInput& input, bool repair, std::uint32_t& length) {
  // The frame's first three bytes already stand in input.message, so they are added to what the
  // buffer still holds.
  const std::uint64_t buffered = static_cast<std::uint64_t>(input.available()) + 3;
  const std::uint32_t n =
      buffered > kMaxSentence ? kMaxSentence : static_cast<std::uint32_t>(buffered);
  // The bytes are looked at behind those three without being consumed, so an unfinished sentence
  // can be tried again when more has come.
  if (n <= 3 || !input.peek(3, n - 3)) return PRC_RSLT_UNLONG;
  length = sentence_end(input.message, n, repair);
  if (length != 0) return PRC_RSLT_SUC;
  // With all 300 bytes searched, waiting cannot help; with fewer, the end may still be on its way.
  if (n == kMaxSentence) {
    GNSS_LOG(kLogDebug, "temp_inmealength : %u\n", n);
    return PRC_RSLT_UNKNOWN;
  }
  return PRC_RSLT_UNLONG;
}

}  // namespace

void nmea_get_field(const std::uint8_t* sentence, std::uint32_t length, char* destination,
                    std::uint8_t k) {
  std::uint32_t field = 0;
  std::uint32_t used = 0;
  for (std::uint32_t i = 0; i < length && sentence[i] != '\r' && sentence[i] != '\0'; ++i) {
    const char c = static_cast<char>(sentence[i]);
    if (c == ',' || c == '*') {
      // The counter is compared before it moves on, so this stops at the separator that closes
      // field k. In "$GPGSV,3,1,11*", field 0 is "$GPGSV", field 1 is "3" and field 3 is "11".
      if (field++ == k) break;
      continue;
    }
    // One byte is kept for the terminator and a longer field is cut, so the destination must hold
    // kNmeaFieldBytes.
    if (field == k && used + 1 < kNmeaFieldBytes) destination[used++] = c;
  }
  destination[used] = '\0';
}

PRC_RSLT common_prc_nmea(FrameInput& input) {
  std::uint32_t length = 0;
  const PRC_RSLT framed = frame_text(input, true, length);
  if (framed == PRC_RSLT_UNKNOWN) return PRC_RSLT_UNCHECK;  // no end: a false start
  if (framed != PRC_RSLT_SUC) return framed;
  // Consumed only now that the end is known.
  if (!input.take(3, length - 3)) return PRC_RSLT_UNLONG;
  // The sum does not cover the line end, so a sentence ending in LF LF can pass here and is mended
  // just below.
  if (!frame_intact(FrameCheck::kNmea, input.message, length)) return PRC_RSLT_UNCHECK;
  if (input.message[length - 2] == '\n') {
    input.message[length - 2] = '\r';
    GNSS_LOG(kLogError, "modify 0a 0a to 0d 0a\n");
  }
  // An address in neither table gives 0 and counts as success. -1 means the sentence was refused
  // on the way out, for instance by the host, although its frame was good and is already consumed.
  if (nmea_process_msgid(input.message, length) == -1) {
    GNSS_LOG(kLogError, "common_prc_nmea@nmea_process_msgid err\n");
    return PRC_RSLT_UNKNOWN;
  }
  return PRC_RSLT_SUC;
}

// Uses the same framing, but accepts CR LF alone as the line end. It publishes nothing and leaves
// the text in input.message for its caller.
PRC_RSLT common_prc_answer(FrameInput& input) {
  std::uint32_t length = 0;
  const PRC_RSLT framed = frame_text(input, false, length);
  if (framed == PRC_RSLT_UNKNOWN) return PRC_RSLT_UNCHECK;
  if (framed != PRC_RSLT_SUC) {
    GNSS_LOG(kLogError, "nmea data not long enough\n");
    return framed;
  }
  return input.take(3, length - 3) ? PRC_RSLT_SUC : PRC_RSLT_UNLONG;
}

QZ_INT32 nmea_process_msgid(const std::uint8_t* sentence, std::uint32_t length) {
  QZ_INT32 result = 0;
  for (const SentenceKind& kind : kSentences) {
    if (!starts_with(sentence, length, 1, kind.address)) continue;
    switch (kind.handling) {
      case Handling::kGga:
        result = nmea_process_gga(sentence, length);
        break;
      case Handling::kGsv:
        result = nmea_process_gsv(sentence, length);
        break;
      case Handling::kGsa:
        // Satellites are noted before publishing, so they are kept even when the host refuses the
        // sentence.
        nmea_process_gsa(sentence, length);
        result = nmea_process_dispatch(DAT_ID_GSA, sentence, length);
        break;
      case Handling::kDispatch:
        result = nmea_process_dispatch(kind.id, sentence, length);
        break;
    }
    break;
  }
  // No entry of the first table begins this way, so the result is still 0 here and stays 0 for a
  // PTNL sentence of another kind.
  if (starts_with(sentence, length, 1, "PTNL,")) {
    for (const auto& [address, id] : kTrimbleSentences) {
      if (starts_with(sentence, length, 1, address)) {
        result = nmea_process_dispatch(id, sentence, length);
        break;
      }
    }
  }
  return result;
}

QZ_INT32 nmea_process_dispatch(DAT_ID id, const std::uint8_t* sentence, std::uint32_t length) {
  // Refused as a whole, because dispatch_record would cut the copy while the full length went on
  // to publish.
  if (length > kDispatchBytes) {
    GNSS_LOG(kLogError, "msglength[%u] > DAT_LENTH_MAX, err data\n", length);
    return -1;
  }
  const int field = time_field_of(id);
  if (field < 0) return -1;
  if (field == 0) {
    if (publish(id, sentence, length) == 0) return 0;
    GNSS_LOG(kLogError, "device_pub_dat err\n");
    return -1;
  }
  GNSS_DISPATCH_STR& out = dispatch_record(sentence, length);
  out.cnt = time_count(sentence, length, field, kTimeMultiplier);
  // The length passed is that of the sentence, not of the record around it.
  if (publish(id, &out, length) == 0) return 0;
  GNSS_LOG(kLogError, "nmea_process_msgid@ device_pub_dat!\n");
  return -1;
}

QZ_INT32 nmea_process_gga(const std::uint8_t* sentence, std::uint32_t length) {
  if (length > kDispatchBytes) {
    GNSS_LOG(kLogError, "msglength[%u] > DAT_LENTH_MAX, err data\n", length);
    return -1;
  }
  NmeaState& nmea = library().nmea;
  GNSS_DISPATCH_STR& out = dispatch_record(sentence, length);
  // Without the star in its place the sentence still goes out, with a count of 0, and the stored
  // status and age keep their last values.
  if (length >= 5 && sentence[length - 5] == '*') {
    // The multiplier follows the output rate. At 20, 123519.05 gives 2470381, one more than
    // 123519.00; at 10 both would give 1235190.
    out.cnt = time_count(sentence, length, 1, nmea.gga_div);
    nmea.rtk_status = field_int(sentence, length, 6);
    nmea.lag = field_int(sentence, length, 13);
  }
  if (publish(DAT_ID_GGA, &out, length) == 0) return 0;
  GNSS_LOG(kLogError, "nmea_process_msgid@ device_pub_dat!\n");
  return -1;
}

QZ_INT32 nmea_process_gsv(const std::uint8_t* sentence, std::uint32_t length) {
  NmeaState& nmea = library().nmea;
  char total_text[kNmeaFieldBytes] = "";
  char number_text[kNmeaFieldBytes] = "";
  nmea_get_field(sentence, length, total_text, 1);
  nmea_get_field(sentence, length, number_text, 2);
  // Passed over without touching a group being collected. The limit also keeps both numbers small
  // enough for the conversions below.
  if (std::strlen(total_text) > kMaxField || std::strlen(number_text) > kMaxField) return 0;
  const long total = std::strtol(total_text, nullptr, 10);
  const long number = std::strtol(number_text, nullptr, 10);
  // gsv_used alone tells whether a group is open, so the other fields may keep old values.
  const auto empty = [&nmea] { nmea.gsv_used = 0; };
  // A group is the sentences 1 to total of one talker, in order. A sentence numbered 1, or one
  // that does not follow on, ends an unfinished group, which is dropped and counted; only a
  // sentence numbered 1 starts a new one.
  const bool follows = nmea.gsv_used != 0 && number == static_cast<long>(nmea.gsv_next) &&
                       total == static_cast<long>(nmea.gsv_total) &&
                       same_address(nmea.gsv.data(), nmea.gsv_used, sentence, length);
  // After 1 and 2 of 3, a sentence 1 of 2 drops the old group, logged as "2 of 3", and then goes
  // on below to start its own.
  if (nmea.gsv_used != 0 && !follows) {
    ++nmea.gsv_dropped;
    GNSS_LOG(kLogDebug, "gsv group dropped unfinished at %u of %u, %u dropped\n", nmea.gsv_next - 1,
             nmea.gsv_total, nmea.gsv_dropped);
    empty();
  }
  if (nmea.gsv_used == 0) {
    if (number != 1 || total < 1) return 0;  // the rest of a group whose start was lost
    nmea.gsv_total = static_cast<std::uint32_t>(total);
  }
  // Moved on only after the comparison above has used the old value.
  nmea.gsv_next = static_cast<std::uint32_t>(number) + 1;
  // The whole group is given up; its remaining sentences are then ignored, since none of them is
  // numbered 1.
  if (static_cast<std::uint64_t>(nmea.gsv_used) + length > nmea.gsv.size()) {
    GNSS_LOG(kLogError, "gsv data can not find end sum[%ld] num[%ld] cur:%u msglen:%u\n", total,
             number, nmea.gsv_used, length);
    empty();
    return -1;
  }
  std::memcpy(nmea.gsv.data() + nmea.gsv_used, sentence, length);
  nmea.gsv_used += length;
  if (number < total) return 0;

  // The index selects the running number in gsv_groups; "$BDGSV", "$GBDGSV" and "$GBGSV" share
  // one.
  constexpr std::pair<std::string_view, int> kGroups[] = {
      {"$GPGSV", 0},  {"$GLGSV", 1}, {"$GAGSV", 2}, {"$BDGSV", 3},
      {"$GBDGSV", 3}, {"$GBGSV", 3}, {"$GQGSV", 4}, {"$GIGSV", 5}};
  int group = -1;
  for (const auto& [prefix, index] : kGroups) {
    // Looking at the first sentence is enough, because a sentence joins a group only with the same
    // address.
    if (starts_with(nmea.gsv.data(), nmea.gsv_used, 0, prefix)) {
      group = index;
      break;
    }
  }
  // Each GSV address in kSentences has its prefix above, so only a direct call with another
  // address gets here.
  if (group < 0) {
    empty();
    return -1;
  }
  GNSS_DISPATCH_STR& out = dispatch_record(nmea.gsv.data(), nmea.gsv_used);
  // Numbers the groups of each kind from 0; the number moves on even when the host refuses the
  // group.
  out.cnt = static_cast<std::uint32_t>(nmea.gsv_groups[group]++);
  const QZ_INT32 result = publish(DAT_ID_GSV, &out, nmea.gsv_used);
  if (result != 0) GNSS_LOG(kLogError, "device_pub_dat err\n");
  // Done whatever the host answered; otherwise the next sentence would count this finished group
  // as dropped.
  empty();
  return result;
}

QZ_INT32 nmea_process_gsa(const std::uint8_t* sentence, std::uint32_t length) {
  if (sentence == nullptr || length == 0) return -1;
  NmeaState& nmea = library().nmea;
  // Fields: mode, fix, twelve satellite slots (unused ones empty, also between used ones), PDOP,
  // HDOP, VDOP.
  for (int field = 3; field <= 14; ++field) {
    char text[kNmeaFieldBytes] = "";
    nmea_get_field(sentence, length, text, static_cast<std::uint8_t>(field));
    if (text[0] == '\0') continue;
    const long satellite = std::strtol(text, nullptr, 10);
    // Numbers 1 to 199 fit the table; others are ignored. Marks from successive sentences add up
    // until they are read out.
    if (satellite > 0 && satellite < static_cast<long>(nmea.used.size())) nmea.used[satellite] = 1;
  }
  return 0;
}

void nmea_set_gga_div(DAT_FRQ rate) {
  // Rates other than 20 Hz and 1 Hz get 10, which is also the starting value.
  library().nmea.gga_div = rate == DAT_FRQ_20HZ ? 20 : rate == DAT_FRQ_1HZ ? 1 : 10;
}

QZ_INT32 common_prc_get_svprn_from_gsa(QZ_UINT32* sv_prn) {
  if (sv_prn == nullptr) {
    GNSS_LOG(kLogDebug, "sv_prn is null\n");
    return -1;
  }
  auto& used = library().nmea.used;
  // The caller's array must have room for all 200 entries. Clearing after the copy makes the next
  // call report only satellites seen since this one.
  std::memcpy(sv_prn, used.data(), sizeof used);
  used.fill(0);
  return 0;
}

QZ_INT32 common_prc_get_lag() { return library().nmea.lag; }
// Stays -1 until a GGA has been read; an empty quality field then gives 0.
QZ_INT32 common_prc_get_rtk_status() { return library().nmea.rtk_status; }

}  // namespace qz::gnss
