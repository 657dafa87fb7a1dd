#include "tools/qz_tsync/schedule.h"

namespace qz::tsync {

RoundActions RequestSchedule::next_round() {
  if (++rounds_ < kRoundsPerRequest) return {};
  rounds_ = 0;
  const std::uint32_t before = requests_++;
  return {.request = true,
          .set_leds = before == kRequestsBeforeLeds,
          .reset_and_cancel = before == kRequestsBeforeReset};
}

}  // namespace qz::tsync
