// A receiver sentence on the bus.
#pragma once

#include "messages/record.h"

namespace qz {

struct NMEA_MSG_STRUCT {
  std::uint16_t length{};
  char sentence[128]{};  // from "$" to CR LF
};
QZ_RECORD_SIZE(NMEA_MSG_STRUCT, 130);
QZ_FIELD_AT(NMEA_MSG_STRUCT, sentence, 2);

}  // namespace qz
