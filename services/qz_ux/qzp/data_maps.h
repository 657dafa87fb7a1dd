#pragma once

// Between the protocol's numbering of outputs and rates and the GNSS library's.

#include <cstdint>
#include <span>

#include "libs/gnss/core/types.h"

namespace qz::ux::qzp {

// Codes 0 to 15 are the library's; 16 and 17 are its 5 and 10 minutes; the rest DAT_FRQ_END.
gnss::DAT_FRQ qzp_frq_to_interval_frq(std::uint32_t code);

// A data id of the protocol; 0 for an unknown one.
gnss::DAT_ID qzpdataid2intervalid(std::uint32_t qzp_id);

// A data type of the protocol (formats 1 to 10, records 101 to 111, sentences 1001 to 1025).
gnss::DAT_ID qzpdataid2intervalid_ex(std::uint32_t qzp_type);

// A correction format of the protocol and back; unknown ones are AUTO_DIFF and 1.
gnss::DAT_ID qzp_diff_data_id_to_interval_id(std::uint32_t qzp_id);
std::uint32_t interval_id__to_qzp_diff_data_id(std::uint32_t dat_id);

struct DataType {
  std::uint16_t qzp_type;
  gnss::DAT_ID dat_id;
};

// Every protocol data type with a library id, by increasing type.
std::span<const DataType> qzp_data_types();

}  // namespace qz::ux::qzp
