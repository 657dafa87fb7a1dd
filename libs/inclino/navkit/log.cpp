/*
 * Formats log messages for a fixed set of channels, passes them to a stdout and a file sink, and
 * does arithmetic on times held as whole seconds plus a fraction. Each channel keeps its sinks,
 * thresholds, clock, fatal flag and text buffer in one static table and opens itself with defaults
 * on first use, so no setup call is needed. The clock stands still until the caller sets it. The
 * time routines use none of this state.
 */
#include "libs/inclino/navkit/log.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace qz::inclino {
namespace {

constexpr int kChannels = 3;
constexpr std::size_t kText = 1024;
constexpr std::int64_t kGpsOrigin = 315964800;
constexpr std::int64_t kWeek = 604800;

struct Channel {
  navkit_sink file_sink = nullptr;
  navkit_sink stdout_sink = nullptr;
  std::int8_t level_stdout = 0;
  std::int8_t level_file = 0;
  // Both sinks read this one buffer, so calls on a channel must not overlap, and a sink that logs
  // to its own channel overwrites the message.
  std::array<char, kText> text{};
  double time = 0;
  int opened = 0;
  int fatal = 0;
};

std::array<Channel, kChannels>& channels() {
  static std::array<Channel, kChannels> table;
  return table;
}

void print_text(const char* text) { std::fputs(text, stdout); }

Channel* channel(int ch) {
  if (ch < 0 || ch >= kChannels) return nullptr;
  Channel& c = channels()[ch];
  if (!c.opened) navkit_log_open(ch, nullptr, nullptr);
  return &c;
}

int vlog(int ch, int level, bool stamped, const char* format, std::va_list args) {
  Channel* c = channel(ch);
  if (!c) return -1;
  // With the default thresholds 4 and 6, a level 5 message goes to the file sink alone.
  const bool to_stdout = level <= c->level_stdout, to_file = level <= c->level_file;
  if (to_stdout || to_file) {
    int used = 0;
    if (stamped) used = std::snprintf(c->text.data(), kText, "[%.3f]", c->time);
    if (used < 0 || std::size_t(used) >= kText) used = 0;
    std::vsnprintf(c->text.data() + used, kText - used, format, args);
    if (to_stdout && c->stdout_sink) c->stdout_sink(c->text.data());
    if (to_file && c->file_sink) c->file_sink(c->text.data());
  }
  // Set even when the thresholds hold the message back, so navkit_log_trigger_fatal still reports
  // it.
  if (level == 1) c->fatal = 1;
  return 0;
}

}  // namespace

int navkit_log_open(int ch, navkit_sink stdout_sink, navkit_sink file_sink) {
  if (ch < 0 || ch >= kChannels) return -1;
  Channel& c = channels()[ch];
  // Opening again replaces the sinks but keeps thresholds, time and the fatal flag.
  if (!c.opened) {
    c.level_stdout = 4;
    c.level_file = 6;
    c.opened = 1;
  }
  c.stdout_sink = stdout_sink ? stdout_sink : print_text;
  c.file_sink = file_sink;
  return 0;
}

void navkit_log_close(int ch) {
  // Clears opened too, so the next use starts with default thresholds and no file sink.
  if (ch >= 0 && ch < kChannels) channels()[ch] = Channel{};
}

void navkit_log_set_time(int ch, double t) {
  if (Channel* c = channel(ch)) c->time = t;
}

double navkit_log_get_time(int ch) {
  const Channel* c = channel(ch);
  return c ? c->time : 0;
}

int navkit_log_set_level_stdout(int ch, int level) {
  Channel* c = channel(ch);
  if (!c) return -1;
  c->level_stdout = std::int8_t(level);
  return 0;
}

int navkit_log_set_level_file(int ch, int level) {
  Channel* c = channel(ch);
  if (!c) return -1;
  c->level_file = std::int8_t(level);
  return 0;
}

int navkit_log_set_level(int ch, int level) {
  // A bad channel gives -2, as both calls fail.
  return navkit_log_set_level_stdout(ch, level) + navkit_log_set_level_file(ch, level);
}

int navkit_log_printfp(int ch, int level, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vlog(ch, level, true, format, args);
  va_end(args);
  return 0;
}

int navkit_log_printf(int ch, int level, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vlog(ch, level, false, format, args);
  va_end(args);
  return 0;
}

int navkit_log_mat(int ch, int level, const double* A, int rows, int cols, int precision) {
  Channel* c = channel(ch);
  if (!c || (A == nullptr && rows > 0 && cols > 0)) return -1;
  const auto write = [&](navkit_sink sink) {
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < cols; ++j) {
        // The sink gets one call per element, then one for the line end.
        std::snprintf(c->text.data(), kText, " %*.*G", precision + 6, precision,
                      A[i + std::size_t(j) * rows]);
        sink(c->text.data());
      }
      sink("\r\n");
    }
  };
  if (level <= c->level_file && c->file_sink) write(c->file_sink);
  if (level <= c->level_stdout && c->stdout_sink) write(c->stdout_sink);
  return 0;
}

int navkit_log_trigger(int ch, double rate) {
  const double t = navkit_log_get_time(ch);
  const double base = 10000 * std::trunc(t / 10000);
  // Counts thousandths of a period, rounding away floating-point noise: at rate 10, 20000.1 s
  // gives 1000 and triggers, 20000.15 s gives 1500 and does not. Dropping multiples of 10000 s
  // keeps the count small.
  const long k = std::lround((t - base) * rate * 1000);
  return k % 1000 == 0;
}

int navkit_log_trigger_fatal(int ch) {
  Channel* c = channel(ch);
  if (!c || !c->fatal) return 0;
  c->fatal = 0;
  return 1;
}

navkit_time_s navkit_time_add_sec(navkit_time_s t, double s) {
  // Floor keeps the fraction in [0, 1) for negative steps too: 0.25 - 0.5 gives -1 whole second
  // and 0.75.
  const double u = t.sec + s, whole = std::floor(u);
  return {t.time + std::int64_t(whole), u - whole};
}

void navkit_time_add(navkit_time_s* t, double s) { *t = navkit_time_add_sec(*t, s); }

navkit_time_s navkit_time_add_time(navkit_time_s a, navkit_time_s b) {
  const double u = a.sec + b.sec, whole = std::trunc(u);
  return {a.time + b.time + std::int64_t(whole), u - whole};
}

double navkit_time_minus_time(navkit_time_s a, navkit_time_s b, navkit_time_s* out) {
  // For {10, 0.25} minus {8, 0.75}, d is -0.5, so out becomes {1, 0.5} and the result is 1.5.
  const double d = a.sec - b.sec, whole = std::floor(d);
  if (out) *out = {a.time - b.time + std::int64_t(whole), d - whole};
  return double(a.time - b.time) + d;
}

double navkit_time_diff(navkit_time_s a, navkit_time_s b) {
  return double(a.time - b.time) + (a.sec - b.sec);
}

double navkit_time_diff_time(navkit_time_s a, navkit_time_s b) {
  return navkit_time_minus_time(a, b, nullptr);
}

navkit_time_s navkit_epoch2time(const double* ep) {
  static constexpr int kDayOfYear[] = {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  const int year = int(ep[0]), month = int(ep[1]), day = int(ep[2]);
  if (year < 1970 || year > 2099 || month < 1 || month > 12) return {};
  // Both the table and day count from 1, hence the -2. 1 March 2000 gives 10950 + 7 + 60 + 1 - 2 +
  // 1 = 11017 days. The plain four-year leap rule holds only because years stop at 2099.
  const int days = (year - 1970) * 365 + (year - 1969) / 4 + kDayOfYear[month - 1] + day - 2 +
                   (year % 4 == 0 && month >= 3 ? 1 : 0);
  const double second = std::floor(ep[5]);
  return {std::int64_t(days) * 86400 + int(ep[3]) * 3600 + int(ep[4]) * 60 + std::int64_t(second),
          ep[5] - second};
}

double navkit_time2gpst(navkit_time_s t, int* week) {
  // A zero time counts as unset, not as a date before the GPS origin.
  if (t.time == 0) {
    if (week) *week = 0;
    return t.sec;
  }
  const std::int64_t s = t.time - kGpsOrigin;
  const std::int64_t w = s / kWeek;
  if (week) *week = int(w);
  return double(s - w * kWeek) + t.sec;
}

navkit_time_s navkit_gpst2time(int week, double sow) {
  if (sow < -1e9 || sow > 1e9) sow = 0;
  const double whole = std::trunc(sow);
  // The fraction has the sign of sow; navkit_time_add_sec borrows a second when it is negative.
  return navkit_time_add_sec({kGpsOrigin + kWeek * week + std::int64_t(whole), 0}, sow - whole);
}

}  // namespace qz::inclino
