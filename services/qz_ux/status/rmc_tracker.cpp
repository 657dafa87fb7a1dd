#include "services/qz_ux/status/rmc_tracker.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "framework/hal/geofence/geofence.h"
#include "framework/log/log.h"

namespace qz::ux {
namespace {

constexpr unsigned kSentencesForValidity = 3;
constexpr unsigned kRepeatsForCountry = 5;
constexpr std::time_t kEarliestPlausibleTime = 1388505600;

struct Fix {
  std::time_t time;
  double latitude_deg, longitude_deg;
};

// Nothing unless the status is "A" and no field up to the date is empty.
std::optional<Fix> parse_fix(const std::string& sentence) {
  constexpr int kFields = 13;
  std::tm time{};
  char status = 0, north_south = 0, east_west = 0;
  unsigned latitude = 0, longitude = 0;
  double latitude_minutes = 0, longitude_minutes = 0;
  const int fields = std::sscanf(
      sentence.c_str(),
      "$%*[^,],%2d%2d%2d.%*[^,],%c,%2u%lf,%c,%3u%lf,%c,%*[^,],%*[^,],%2d%2d%2d,%*s", &time.tm_hour,
      &time.tm_min, &time.tm_sec, &status, &latitude, &latitude_minutes, &north_south, &longitude,
      &longitude_minutes, &east_west, &time.tm_mday, &time.tm_mon, &time.tm_year);
  if (fields < kFields || status != 'A') return std::nullopt;
  time.tm_mon -= 1;
  time.tm_year += 100;
  return Fix{::timegm(&time), (latitude + latitude_minutes / 60) * (north_south == 'S' ? -1 : 1),
             (longitude + longitude_minutes / 60) * (east_west == 'W' ? -1 : 1)};
}

}  // namespace

void RmcTracker::feed(std::string_view sentence) {
  if (sentence.size() < 8 || sentence[0] != '$' || sentence.substr(3, 4) != "RMC,") return;
  const std::string text(sentence);
  QZ_LOG_INFO("nmea:%s", text.c_str());
  const auto fix = parse_fix(text);
  follow_validity(fix.has_value());
  if (!fix || fix->time <= kEarliestPlausibleTime) return;

  std::int32_t code = 0;
  safety_electronic_fence(code, fix->latitude_deg, fix->longitude_deg);
  follow_country(code);
}

void RmcTracker::follow_validity(bool valid) {
  if (valid && !position_valid_ && ++valid_count_ >= kSentencesForValidity) {
    position_valid_ = true;
    QZ_LOG_INFO("g_gprmcValid = True");
  } else if (!valid && position_valid_) {
    position_valid_ = false;
    valid_count_ = 0;
    QZ_LOG_INFO("g_gprmcValid = False");
  }
}

void RmcTracker::follow_country(std::int32_t code) {
  if (std::exchange(previous_code_, code) != code) {
    repeats_ = 0;
  } else if (++repeats_ == kRepeatsForCountry) {
    repeats_ = 0;
    country_code_ = code;
  }
}

}  // namespace qz::ux
