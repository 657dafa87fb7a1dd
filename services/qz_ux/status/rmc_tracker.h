#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace qz::ux {

// Learns from the receiver's RMC sentences whether it has a position, and in which country. One
// thread feeds it; any may ask.
class RmcTracker {
 public:
  // Other sentences are ignored.
  void feed(std::string_view sentence);

  // True from the third valid sentence until the next invalid one.
  bool position_valid() const { return position_valid_; }

  // The geofence's answer once six sentences in a row have agreed on it. Not above 0 when unknown.
  std::int32_t country_code() const { return country_code_; }

 private:
  void follow_validity(bool valid);
  void follow_country(std::int32_t code);

  std::atomic<bool> position_valid_ = false;
  std::atomic<std::int32_t> country_code_ = 0;
  unsigned valid_count_ = 0;
  std::int32_t previous_code_ = 0;
  unsigned repeats_ = 0;
};

}  // namespace qz::ux
