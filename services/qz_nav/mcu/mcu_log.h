#pragma once

#include "framework/util/bytes.h"
#include "framework/util/clock.h"
#include "framework/util/result.h"
#include "framework/util/unique_fd.h"

namespace qz::nav {

// The microcontroller's own log text, in one file under /log/mcu per start of the service. One
// thread at a time.
class McuLog {
 public:
  // The file is named after the first point time; until then up to 4 KiB of text wait.
  Result mcu_log_file_create(const CalendarTime& time);

  void mcu_log_data_buffer(ByteView text);

  // One tick.
  void mcu_log_record_buffer_handler();

 private:
  UniqueFd file_;
  Bytes waiting_;
};

// The number of this boot: /userconfig/log_index holds that of the next one, from 1 to 9999.
unsigned mcu_log_get_file_index();

}  // namespace qz::nav
