#include "framework/util/nmea.h"

#include <chrono>

#include "framework/log/log.h"
#include "framework/util/text.h"

namespace qz {
namespace {

constexpr std::size_t kMinSentenceLength = 25;
constexpr std::size_t kMaxSentenceLength = 126;
constexpr std::size_t kTrailerLength = 5;  // "*hh\r\n"

bool has_start_mark(std::string_view sentence) {
  return sentence.starts_with('$') || sentence.starts_with('#');
}

bool is_complete(std::string_view sentence) {
  if (sentence.size() < kMinSentenceLength || !sentence.ends_with("\r\n")) return false;
  const std::size_t star = sentence.size() - kTrailerLength;
  const char* digits = sentence.data() + star + 1;
  unsigned checksum = 0;
  return sentence[star] == '*' &&
         std::from_chars(digits, digits + 2, checksum, 16).ptr == digits + 2 &&
         checksum == nmea_checksum(sentence.substr(1, star - 1));
}

}  // namespace

std::uint8_t nmea_checksum(std::string_view body) {
  std::uint8_t checksum = 0;
  for (const char character : body) checksum ^= character;
  return checksum;
}

bool nmea_recv_frame(nmea_frame& frame, char byte) {
  if (byte == '$') {
    frame.collecting = true;
    frame.length = 0;
  }
  if (!frame.collecting) return false;

  frame.buffer[frame.length++] = byte;
  frame.buffer[frame.length] = '\0';
  const bool complete = is_complete(frame.sentence());
  if (complete || frame.length == kMaxSentenceLength) frame.collecting = false;
  return complete;
}

bool nmea_tag_match(std::string_view sentence, std::string_view tag) {
  constexpr std::size_t kMaxAddressLength = 30;
  if (!has_start_mark(sentence)) {
    QZ_LOG_WARN("nmea frame error");
    return false;
  }
  const std::size_t comma = sentence.find(',');
  if (comma > kMaxAddressLength + 1) {
    QZ_LOG_WARN("find nmea tag error!");
    return false;
  }
  return sentence.substr(1, comma - 1).find(tag) != std::string_view::npos;
}

std::optional<std::string_view> nmea_get_field_with_index(std::string_view sentence,
                                                          std::size_t index, std::size_t limit) {
  if (!has_start_mark(sentence) || sentence.size() < kMinSentenceLength - 1) {
    QZ_LOG_WARN("nmea frame error");
    return std::nullopt;
  }
  const auto fields = split(sentence.substr(0, sentence.size() - kTrailerLength), ',');
  if (index + 2 >= fields.size()) return std::nullopt;
  const std::string_view field = fields[index + 1];
  if (field.empty() || field.size() >= limit) return std::nullopt;
  return field;
}

std::optional<std::int64_t> nmea_rmc_get_time(std::string_view sentence, bool real_time) {
  constexpr std::size_t kTime = 1, kStatus = 2, kDate = 9, kFieldCount = 13;
  const auto fields = split(sentence, ',');
  if (fields.size() < kFieldCount || (!real_time && fields[kStatus] != "A")) return std::nullopt;
  if (fields[kTime].size() != 9 || fields[kDate].size() != 6) return std::nullopt;

  const auto hhmmss = parse_number<unsigned>(fields[kTime].substr(0, 6));
  const auto ddmmyy = parse_number<unsigned>(fields[kDate]);
  if (!hhmmss || !ddmmyy) return std::nullopt;

  using namespace std::chrono;
  const year_month_day date(year(2000 + *ddmmyy % 100), month(*ddmmyy / 100 % 100),
                            day(*ddmmyy / 10000));
  if (!date.ok()) return std::nullopt;
  const sys_seconds time = sys_days(date) + hours(*hhmmss / 10000) + minutes(*hhmmss / 100 % 100) +
                           seconds(*hhmmss % 100);
  return time.time_since_epoch().count();
}

}  // namespace qz
