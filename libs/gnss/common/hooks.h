// Where a host program would show progress: messages, the time span processed and the current
// time. This library shows nothing.
#pragma once

#include "libs/gnss/common/basics.h"

namespace qz::gnss {

int hook_message(const char* format, ...) __attribute__((format(printf, 1, 2)));  // 0
void hook_time_span(split_time_t ts, split_time_t te);
void settime(split_time_t time);

}  // namespace qz::gnss
