#include "libs/gnss/api/neutral_splitter.h"

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/core/split_rules.h"
#include "libs/gnss/drivers/novatel/novatel.h"
#include "libs/gnss/drivers/trimble/trimble.h"
#include "libs/gnss/drivers/unicore/unicore.h"
#include "libs/gnss/drivers/zarpo/zarpo.h"

namespace qz::gnss {
namespace {

OEM_TYPE brand() { return library().board.oemtype; }

// 0x02: a Trimble packet from a Trimble receiver; from any other a CMR frame, which is published
// when it holds together, after which its bytes are scanned on like any others.
PRC_RSLT stx_frame(FrameInput& input) {
  if (brand() == OEM_TYPE_TRIMBLE) return trimble_prc_binary(input);
  if (input.message[1] == 0x00) common_prc_cmr(input);
  return PRC_RSLT_UNF_HEAD;
}

// 0xAA 0x44 0x12: the log of the brand that uses this framing.
PRC_RSLT binary_log(FrameInput& input) {
  switch (brand()) {
    case OEM_TYPE_NOVATEL:
      return novatel_prc_binary(input);
    case OEM_TYPE_UNICORE:
      return unicore_prc_binary(input);
    case OEM_TYPE_ZARPO:
      return zarpo_prc_binary(input);
    default:
      return PRC_RSLT_UNF_HEAD;
  }
}

constexpr auto kRules =
    join_rules({first_byte_rule(0x02, stx_frame), bytes_rule(0xAA, 0x44, 0x12, binary_log)},
               kNmeaTalkerRules, {text_rule("$BD", common_prc_nmea)}, kRtcm2Rules, kRtcm3Rules);
constexpr SplitterTable kSplitter{kRules, OEM_TYPE_ZARPO, true};

}  // namespace

void gnss_data_process() {
  if (library().primary) split_pass(*library().primary, kSplitter, GNSS_DATA_SOURCE__COMMON_COM);
}

}  // namespace qz::gnss
