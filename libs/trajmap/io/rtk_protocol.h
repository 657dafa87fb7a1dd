#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace NMEA {

// Turns a receiver's sentences into one fix per GGA. The date comes from RMC, so one object must
// see all sentences of a file, in order.
class RTKProtocol {
 public:
  struct Fix {
    double time = 0;  // Unix seconds
    double latitude = 0;
    double longitude = 0;
    double height = 0;  // above the ellipsoid
    double hdop = 0;
    std::uint8_t satellites = 0;
    std::uint8_t quality = 0;
  };

  using TimeOfDay = std::optional<std::chrono::milliseconds>;

  struct Rmc {
    TimeOfDay time;
    char status = 0;
    double latitude = 0;  // ddmm.mmmm, as written
    char northSouth = 0;
    double longitude = 0;
    char eastWest = 0;
    double speed = 0;
    double course = 0;
  };

  struct Tra {
    TimeOfDay time;
    double heading = 0;
    double pitch = 0;
    double roll = 0;
  };

  struct Hdt {
    double heading = 0;
    char reference = 0;
  };

  // Takes one sentence from "$" through CR LF. Gives 0 when it completed a fix whose quality is not
  // 0, else -1. The GGA just before the first date is completed by the RMC that brings it.
  int selectRTKProtocol(std::string_view sentence);

  // The latest of each kind.
  const Fix& fix() const { return fix_; }
  const Rmc& rmc() const { return rmc_; }
  const Tra& tra() const { return tra_; }
  const Hdt& hdt() const { return hdt_; }

 private:
  class Fields;

  struct UndatedFix {
    TimeOfDay time;
    Fix fix;
  };

  struct Date {
    std::chrono::sys_days day;
    TimeOfDay seenAt;
  };

  void decode(const Fields& fields);
  void decodeGga(const Fields& fields);
  void decodeRmc(const Fields& fields);
  double unixTime(TimeOfDay time) const;

  std::optional<UndatedFix> pending_;
  std::optional<Date> date_;
  Fix fix_;
  Rmc rmc_;
  Tra tra_;
  Hdt hdt_;
};

}  // namespace NMEA
