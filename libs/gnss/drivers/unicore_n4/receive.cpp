// The N4 receive steps and splitters.
#include "libs/gnss/drivers/unicore_common/receive.h"

#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/drivers/unicore_n4/driver_state.h"
#include "libs/gnss/drivers/unicore_n4/unicore_n4.h"

namespace qz::gnss {
namespace {

// The three sync bytes that lead to the N4 binary decoder; the rules shared with other drivers are
// joined to it below.
constexpr SplitRule kOwnRules[] = {
    bytes_rule(0xAA, 0x44, 0xB5, unicore_n4_prc_binary),
};
constexpr auto kRules = unicore::with_common_rules(kOwnRules);
constexpr SplitterTable kSplitter{kRules, OEM_TYPE_UNICORE};

}  // namespace

N4State& unicore_n4_state() {
  static N4State state;
  return state;
}

// Fills the primary buffer. Unlike the second port, this one has no silence watch, hence the
// nullptr.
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
  // Does nothing while the buffer has not been created. The source tag travels with the pass and
  // tells the handlers which port the bytes came from.
  if (library().primary) split_pass(*library().primary, kSplitter, GNSS_DATA_SOURCE__COMMON_COM);
}

void gnss_data_process_unicore_n4_2() {
  if (library().second) split_pass(*library().second, kSplitter, GNSS_DATA_SOURCE__VIP_COM);
}

// One pass over the primary buffer, then one over the second.
void gnss_data_process_unicore_n4() {
  gnss_data_process_unicore_n4_1();
  gnss_data_process_unicore_n4_2();
}

}  // namespace qz::gnss
