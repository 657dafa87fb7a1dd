#include "libs/gnss/common/hooks.h"

namespace qz::gnss {

int hook_message(const char* /*format*/, ...) { return 0; }

void hook_time_span(split_time_t /*ts*/, split_time_t /*te*/) {}

void settime(split_time_t /*time*/) {}

}  // namespace qz::gnss
