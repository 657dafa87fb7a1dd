// The N4 receive steps and splitters.
#include "libs/gnss/drivers/unicore_common/receive.h"

#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/drivers/unicore_n4/driver_state.h"
#include "libs/gnss/drivers/unicore_n4/unicore_n4.h"

namespace qz::gnss {
namespace {

constexpr SplitRule kRules[] = {
    bytes_rule(0xAA, 0x44, 0xB5, unicore_n4_prc_binary),
    text_rule("$GP", common_prc_nmea),
    text_rule("$GL", common_prc_nmea),
    text_rule("$GA", common_prc_nmea),
    text_rule("$GB", common_prc_nmea),
    text_rule("$GQ", common_prc_nmea),
    text_rule("$GN", common_prc_nmea),
    text_rule("$BD", common_prc_nmea),
    text_rule("$co", common_prc_answer),
    first_byte_rule(0x66, common_prc_rtcm),
    first_byte_rule(0x59, common_prc_rtcm),
    bytes_rule(0x02, 0x00, 0x93, common_prc_cmr),
    bytes_rule(0x02, 0x00, 0x94, common_prc_cmr),
    bytes_rule(0x02, 0x00, 0x98, common_prc_cmr),
    {{0xD3, 0x00, 0x00}, {0xFF, 0xFC, 0x00}, common_prc_rtcmv3},
};
constexpr SplitterTable kSplitter{kRules, OEM_TYPE_UNICORE};

}  // namespace

N4State& unicore_n4_state() {
  static N4State state;
  return state;
}

QZ_INT32 unicore_n4_set_data_recv() {
  N4State& state = unicore_n4_state();
  return unicore::read_port(state.fd_dat, library().primary.get(),
                            unicore::ClosedPort::kNothingToRead, nullptr, state.cleaneph);
}

QZ_INT32 unicore_n4_set_data_recv2() {
  N4State& state = unicore_n4_state();
  return unicore::read_port(state.fd_vip, library().second.get(),
                            unicore::ClosedPort::kNothingToRead, &state.silence, state.cleaneph);
}

void gnss_data_process_unicore_n4_1() {
  if (library().primary) split_pass(*library().primary, kSplitter, GNSS_DATA_SOURCE__COMMON_COM);
}

void gnss_data_process_unicore_n4_2() {
  if (library().second) split_pass(*library().second, kSplitter, GNSS_DATA_SOURCE__VIP_COM);
}

void gnss_data_process_unicore_n4() {
  gnss_data_process_unicore_n4_1();
  gnss_data_process_unicore_n4_2();
}

}  // namespace qz::gnss
