// The library's own log, /mnt/libgnss.log, and the hook through which the host learns that the
// receiver board cannot be reached. Both may be used from any thread.
#pragma once

#include <cstddef>

namespace qz::gnss {

enum LogLevel : int { kLogDebug = 4, kLogInfo = 5, kLogWarn = 6, kLogError = 7 };

// Appends one line while the log is on (it is until switched off). A level outside 4 to 7 writes
// the message without the time and level prefix.
void gnss_debug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

int __qz_gnss_set_debug_enable(int enable);

// "YYYY-MM-DD hh:mm:ss:uuuuuu" of the current UTC time.
int gnss_curtime_to_str(char* buffer, int size);

void gnss_common_dectct_device_init(void (*detect)(int present));
// Calls the hook, when one is installed.
void gnss_detect_gnss_board(int present);

}  // namespace qz::gnss

// Every line names the function and the line that wrote it.
#define GNSS_LOG(level, format, ...) \
  ::qz::gnss::gnss_debug(level, "%s %d : " format, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
