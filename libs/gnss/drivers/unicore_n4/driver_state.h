// The N4 driver's ports and modes, shared by its command side and its receive steps.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "libs/gnss/drivers/unicore_common/receive.h"

namespace qz::gnss {

struct N4State {
  int fd_cmd = -1;  // commands, answers and every log but the ephemerides
  int fd_dat = -1;  // read by the primary receive step: the command port
  int fd_dif = -1;  // corrections to the receiver: the second port when open, else the command port
  int fd_vip = -1;  // the second port
  char com[16] = "com2";  // the receiver's names for those ports
  char com_vip[16] = "com3";
  bool is_base = false;
  std::atomic<std::uint32_t> cleaneph{0};  // CLEAN_EPH_STATUS
  unicore::SilenceWatch silence;           // of the second port
};

N4State& unicore_n4_state();

}  // namespace qz::gnss
