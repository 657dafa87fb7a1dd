// The older Unicore receive steps and splitters.
#include "libs/gnss/drivers/unicore_common/receive.h"

#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/drivers/unicore/unicore.h"

namespace qz::gnss {
namespace {

// Both framings open with 0xAA 0x44, so the third byte alone picks the decoder: 0x12 leads to
// unicore_prc_binary, 0xB5 to unicore_prc_versionb_binary.
constexpr SplitRule kOwnRules[] = {
    bytes_rule(0xAA, 0x44, 0x12, unicore_prc_binary),
    bytes_rule(0xAA, 0x44, 0xB5, unicore_prc_versionb_binary),
};
constexpr auto kRules = unicore::with_common_rules(kOwnRules);
constexpr SplitterTable kSplitter{kRules, OEM_TYPE_UNICORE};

}  // namespace

// Unlike the N4 steps, these read a closed port too, and report its failure.
QZ_INT32 unicore_set_data_recv() {
  UnicoreState& state = unicore_state();
  return unicore::read_port(state.fd_dat, library().primary.get(), unicore::ClosedPort::kReadError,
                            nullptr, state.cleaneph);
}

// Unlike the first step, this one also hands over state.silence; both pass the same atomic
// cleaneph.
QZ_INT32 unicore_set_data_recv2() {
  UnicoreState& state = unicore_state();
  return unicore::read_port(state.fd_dat_vip, library().second.get(),
                            unicore::ClosedPort::kReadError, &state.silence, state.cleaneph);
}

// Does nothing while the primary stream is unset. Both passes share one splitter table, so only
// the source constant tells their frames apart.
void gnss_data_process_unicore_1() {
  if (library().primary) split_pass(*library().primary, kSplitter, GNSS_DATA_SOURCE__COMMON_COM);
}

void gnss_data_process_unicore_2() {
  if (library().second) split_pass(*library().second, kSplitter, GNSS_DATA_SOURCE__VIP_COM);
}

// The primary stream goes first, and a missing one does not hold back the other.
void gnss_data_process_unicore() {
  gnss_data_process_unicore_1();
  gnss_data_process_unicore_2();
}

}  // namespace qz::gnss
