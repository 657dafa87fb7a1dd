/*
 * Checks NMEA sentences, splits them into fields and pairs each GGA position with a calendar day
 * taken from RMC. One call parses a sentence, stores what it holds and then tries to finish a fix.
 * A GGA waits in pending_ until date_ is known, and later ones are dated at once from the stored
 * day. Fields keeps views into the caller's text, so it must not outlive the call.
 */
#include "libs/trajmap/io/rtk_protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace NMEA {
namespace {

namespace chrono = std::chrono;
using namespace std::chrono_literals;

constexpr std::size_t kTalkerLength = 2;
constexpr std::size_t kMaxTypeLength = 9;
constexpr std::size_t kMaxFields = 25;
constexpr std::size_t kMaxFieldLength = 29;
constexpr int kCentury = 2000;

// Empty text passes too. Signs and exponents do not, so "1e5" is refused before from_chars could
// accept it.
bool isUnsignedDecimal(std::string_view text) {
  return text.find_first_not_of("0123456789.") == text.npos && std::ranges::count(text, '.') <= 1;
}

// The sum is the XOR of the body's bytes: "GP" gives 0x47 ^ 0x50 = 0x17, written "17". Lowercase
// hex digits do not match, and text after the two digits is ignored.
bool checksumMatches(std::string_view body, std::string_view written) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  unsigned char sum = 0;
  for (const char c : body) sum ^= c;
  return written.size() >= 2 && written[0] == kHexDigits[sum >> 4] &&
         written[1] == kHexDigits[sum & 0xf];
}

// hhmmss.sss or ddmmyy.
struct SixDigits {
  std::array<unsigned, 3> pairs{};
  unsigned thousandths = 0;
};

std::optional<SixDigits> sixDigits(std::string_view text) {
  constexpr std::size_t kDigits = 6;
  // The min turns a missing point into the text's length, so "123519" and "123519.5" both count
  // six digits before the fraction.
  if (!isUnsignedDecimal(text) || std::min(text.find('.'), text.size()) != kDigits) {
    return std::nullopt;
  }
  // Positions past the end read as 0, so the ".5" of "123519.5" becomes 500 thousandths. Digits
  // after the third decimal are dropped.
  const auto digit = [&](std::size_t at) { return at < text.size() ? text[at] - '0' : 0; };
  SixDigits digits;
  for (int i = 0; i < 3; ++i) digits.pairs[i] = 10 * digit(2 * i) + digit(2 * i + 1);
  digits.thousandths = 100 * digit(kDigits + 1) + 10 * digit(kDigits + 2) + digit(kDigits + 3);
  return digits;
}

}  // namespace

// A valid sentence's fields, numbered from 1 after the type. Absent and malformed ones read as 0.
class RTKProtocol::Fields {
 public:
  static std::optional<Fields> of(std::string_view sentence) {
    const std::size_t end = sentence.rfind("\r\n");
    if (!sentence.starts_with('$') || end == sentence.npos) return std::nullopt;
    std::string_view rest = sentence.substr(1, end - 1);
    // The body ends at the first '*'. Without one it ends at the last comma, and the text after
    // that comma is taken as the checksum.
    const std::size_t bodyEnd = std::min(rest.find('*'), rest.find_last_of(",*"));
    const std::string_view body = rest.substr(0, bodyEnd);

    Fields fields;
    // Each separator closes one field. What follows the last separator stays in rest, which is
    // then the checksum text.
    for (std::size_t at; (at = rest.find_first_of(",*")) != rest.npos; rest.remove_prefix(at + 1)) {
      fields.texts_.push_back(rest.substr(0, at));
    }
    const auto tooLong = [](std::string_view text) { return text.size() > kMaxFieldLength; };
    if (fields.texts_.empty() || fields.texts_.size() > kMaxFields || tooLong(rest) ||
        std::ranges::any_of(fields.texts_, tooLong) || fields.type().size() > kMaxTypeLength ||
        !checksumMatches(body, rest)) {
      return std::nullopt;
    }
    return fields;
  }

  // Dropping the talker makes "GPGGA" and "GNGGA" both "GGA". The min keeps substr from throwing
  // on a shorter field.
  std::string_view type() const { return text(0).substr(std::min(kTalkerLength, text(0).size())); }

  char character(std::size_t number) const { return text(number).empty() ? 0 : text(number)[0]; }

  double decimal(std::size_t number) const {
    std::string_view digits = text(number);
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) digits.remove_prefix(1);
    double value = 0;
    // from_chars leaves value alone when it fails, so empty text gives 0.
    if (isUnsignedDecimal(digits)) std::from_chars(digits.begin(), digits.end(), value);
    return negative ? -value : value;
  }

  // Degrees and minutes, followed by the hemisphere's field.
  double degrees(std::size_t number, char negativeHemisphere) const {
    // For 4807.038, whole is 48 and the remaining 7.038 minutes add 0.1173, giving 48.1173
    // degrees.
    const double whole = std::floor(decimal(number) / 100);
    const double value = whole + (decimal(number) - 100 * whole) / 60;
    return character(number + 1) == negativeHemisphere ? -value : value;
  }

  TimeOfDay time(std::size_t number) const {
    const std::optional<SixDigits> digits = sixDigits(text(number));
    if (!digits) return std::nullopt;
    const auto [hours, minutes, seconds] = digits->pairs;
    return hours * 1h + minutes * 1min + seconds * 1s + digits->thousandths * 1ms;
  }

  std::optional<chrono::sys_days> date(std::size_t number) const {
    const std::optional<SixDigits> digits = sixDigits(text(number));
    if (!digits) return std::nullopt;
    const auto [day, month, year] = digits->pairs;
    if (!chrono::day(day).ok() || !chrono::month(month).ok()) return std::nullopt;
    // The text 260325 is 26 March 2025.
    return chrono::year(kCentury + year) / chrono::month(month) / chrono::day(day);
  }

 private:
  std::string_view text(std::size_t number) const {
    return number < texts_.size() ? texts_[number] : "";
  }

  std::vector<std::string_view> texts_;
};

int RTKProtocol::selectRTKProtocol(std::string_view sentence) {
  const std::optional<Fields> fields = Fields::of(sentence);
  if (!fields) return -1;
  decode(*fields);
  if (!date_ || !pending_) return -1;
  // fix_ is replaced even when the quality is 0 and the call returns -1.
  fix_ = pending_->fix;
  fix_.time = unixTime(pending_->time);
  // Without the reset, the next valid sentence of any type would complete the same GGA again.
  pending_.reset();
  return fix_.quality != 0 ? 0 : -1;
}

void RTKProtocol::decode(const Fields& fields) {
  if (fields.type() == "GGA") {
    decodeGga(fields);
  } else if (fields.type() == "RMC") {
    decodeRmc(fields);
  } else if (fields.type() == "TRA") {
    tra_ = {fields.time(1), fields.decimal(2), fields.decimal(3), fields.decimal(4)};
  } else if (fields.type() == "HDT") {
    hdt_ = {fields.decimal(1), fields.character(2)};
  }
}

void RTKProtocol::decodeGga(const Fields& fields) {
  const char quality = fields.character(6);
  // A GGA that still waits for a date is overwritten here, so only the newest is kept. The height
  // adds the geoid separation to the altitude above sea level, as in 545.4 + 46.9 = 592.3. The
  // satellite count is clamped before the cast, because converting a double outside the target's
  // range is undefined.
  pending_ = {
      fields.time(1),
      {.latitude = fields.degrees(2, 'S'),
       .longitude = fields.degrees(4, 'W'),
       .height = fields.decimal(9) + fields.decimal(11),
       .hdop = fields.decimal(8),
       .satellites = static_cast<std::uint8_t>(std::clamp(fields.decimal(7), 0.0, 255.0)),
       .quality = static_cast<std::uint8_t>(quality >= '0' && quality <= '9' ? quality - '0' : 0)}};
}

void RTKProtocol::decodeRmc(const Fields& fields) {
  rmc_ = {fields.time(1),    fields.character(2), fields.decimal(3), fields.character(4),
          fields.decimal(5), fields.character(6), fields.decimal(7), fields.decimal(8)};
  // An RMC without a usable date still replaces rmc_, but the earlier day stays in force.
  if (const auto day = fields.date(9)) date_ = {*day, rmc_.time};
}

double RTKProtocol::unixTime(TimeOfDay time) const {
  chrono::sys_days day = date_->day;
  // With the date seen at 23:59:59 and a GGA at 00:00:01, the gap exceeds 12 hours and the GGA
  // belongs to the next day. The reverse order gives the day before. If either time is absent the
  // day is used as it is.
  if (time && date_->seenAt) {
    // Midnight may lie between the two sentences.
    if (*date_->seenAt - *time > 12h) day += chrono::days(1);
    if (*time - *date_->seenAt > 12h) day -= chrono::days(1);
  }
  return chrono::duration<double>(day.time_since_epoch() + time.value_or(0ms)).count();
}

}  // namespace NMEA
