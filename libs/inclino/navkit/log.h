// The navigation toolkit's levelled log, three channels each with a standard-output and a file
// sink, and its time arithmetic on the GPS scale (no leap seconds).
#pragma once

#include <cstdint>

namespace qz::inclino {

using navkit_sink = void (*)(const char* text);

// Levels: 1 fatal, 2 error, 3 warning, 4 information. A message reaches a sink whose threshold is
// at least its level: 4 for standard output and 6 for the file after opening.
int navkit_log_open(int ch, navkit_sink stdout_sink, navkit_sink file_sink);
void navkit_log_close(int ch);
void navkit_log_set_time(int ch, double t);
double navkit_log_get_time(int ch);
int navkit_log_set_level_stdout(int ch, int level);
int navkit_log_set_level_file(int ch, int level);
int navkit_log_set_level(int ch, int level);
// With "[time]" in front; messages are cut at 1023 characters.
[[gnu::format(printf, 3, 4)]] int navkit_log_printfp(int ch, int level, const char* format, ...);
[[gnu::format(printf, 3, 4)]] int navkit_log_printf(int ch, int level, const char* format, ...);
// The column-major rows x cols matrix A (element (i, j) at A[i + j * rows]), row by row: one text
// per element, " %*.*G" with width precision + 6, and "\r\n" after each row. The whole matrix goes
// to the file sink first, then to the standard-output sink, each under its own threshold. 0, or -1
// for a channel beyond the table or a missing matrix.
int navkit_log_mat(int ch, int level, const double* A, int rows, int cols, int precision);
// Whether the log time is a whole multiple of 1/rate s, to the millisecond.
int navkit_log_trigger(int ch, double rate);
// Whether a fatal message came since the last call.
int navkit_log_trigger_fatal(int ch);

struct navkit_time_s {
  std::int64_t time = 0;  // whole seconds since 1970 on the GPS scale
  double sec = 0;         // 0 <= sec < 1
};

navkit_time_s navkit_time_add_sec(navkit_time_s t, double s);
void navkit_time_add(navkit_time_s* t, double s);
navkit_time_s navkit_time_add_time(navkit_time_s a, navkit_time_s b);
double navkit_time_minus_time(navkit_time_s a, navkit_time_s b, navkit_time_s* out);
double navkit_time_diff(navkit_time_s a, navkit_time_s b);
// a - b in seconds, as navkit_time_minus_time gives it.
double navkit_time_diff_time(navkit_time_s a, navkit_time_s b);
// From year, month, day, hour, minute, second; {0, 0} outside 1970 to 2099.
navkit_time_s navkit_epoch2time(const double* ep);
double navkit_time2gpst(navkit_time_s t, int* week);
navkit_time_s navkit_gpst2time(int week, double sow);

}  // namespace qz::inclino
