#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz {

// How a sensor names itself in the side files of its recordings.
struct SensorIdentity {
  std::string system_sn = "NA";
  std::string device_sn = "NA";
  std::string device_type = "NA";
};

// The scanner that this software runs on.
struct UnitIdentity {
  std::string serial_number;
  bool is_variant = false;

  // A sensor's serial number is its prefix and seven characters of the scanner's.
  SensorIdentity sensor(std::string_view prefix, std::string_view type) const;
};

// Reads the part file; nothing (logged, beginning with `who`) unless it holds a valid serial
// number. The unit is the variant when its product number equals the text at `variant_key` of the
// current configuration, which is empty by default.
std::optional<UnitIdentity> read_unit_identity(const char* who, std::string_view variant_key);

}  // namespace qz
