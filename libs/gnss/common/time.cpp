#include <sys/time.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "libs/gnss/common/basics.h"

namespace qz::gnss {
namespace {

constexpr double kGpst0[] = {1980, 1, 6, 0, 0, 0};
constexpr double kGst0[] = {1999, 8, 22, 0, 0, 0};
constexpr double kBdt0[] = {2006, 1, 1, 0, 0, 0};
constexpr double kSecondsPerWeek = 604800.0;
constexpr double kBdsLagSeconds = 14.0;

// {year, month, day, hour, minute, second, UTC - GPST}, newest first.
constexpr double kLeaps[18][7] = {
    {2017, 1, 1, 0, 0, 0, -18}, {2015, 7, 1, 0, 0, 0, -17}, {2012, 7, 1, 0, 0, 0, -16},
    {2009, 1, 1, 0, 0, 0, -15}, {2006, 1, 1, 0, 0, 0, -14}, {1999, 1, 1, 0, 0, 0, -13},
    {1997, 7, 1, 0, 0, 0, -12}, {1996, 1, 1, 0, 0, 0, -11}, {1994, 7, 1, 0, 0, 0, -10},
    {1993, 7, 1, 0, 0, 0, -9},  {1992, 7, 1, 0, 0, 0, -8},  {1991, 1, 1, 0, 0, 0, -7},
    {1990, 1, 1, 0, 0, 0, -6},  {1988, 1, 1, 0, 0, 0, -5},  {1985, 7, 1, 0, 0, 0, -4},
    {1983, 7, 1, 0, 0, 0, -3},  {1982, 7, 1, 0, 0, 0, -2},  {1981, 7, 1, 0, 0, 0, -1},
};

struct TimeState {
  double leap_seconds = 0.0;  // GPST - UTC override
  double offset = 0.0;        // added to the system clock
  char text[64] = "";
};

TimeState& state() {
  static TimeState instance;
  return instance;
}

split_time_t week_to_time(const double* epoch, int week, double sec) {
  split_time_t t = epoch2time(epoch);
  if (sec < -1e9 || sec > 1e9) sec = 0.0;
  t.time += static_cast<std::int64_t>(kSecondsPerWeek) * week + static_cast<std::int64_t>(sec);
  t.sec = sec - static_cast<double>(static_cast<std::int64_t>(sec));
  return t;
}

double time_to_week(const double* epoch, split_time_t t, int* week) {
  const split_time_t t0 = epoch2time(epoch);
  const std::int64_t sec = t.time - t0.time;
  const std::int64_t w = sec / static_cast<std::int64_t>(kSecondsPerWeek);
  if (week) *week = static_cast<int>(w);
  return static_cast<double>(sec - w * static_cast<std::int64_t>(kSecondsPerWeek)) + t.sec;
}

}  // namespace

double str2num(const char* s, int i, int n) {
  if (i < 0 || static_cast<int>(std::strlen(s)) < i || n >= 256) return 0.0;
  char str[256];
  char* p = str;
  for (s += i; *s && --n >= 0; ++s) *p++ = (*s == 'd' || *s == 'D') ? 'E' : *s;
  *p = '\0';
  double value = 0.0;
  return std::sscanf(str, "%lf", &value) == 1 ? value : 0.0;
}

int str2time(const char* s, int i, int n, split_time_t* t) {
  if (i < 0 || static_cast<int>(std::strlen(s)) < i || i >= 256) return -1;
  if (n > 255) n = 255;
  char str[256];
  char* p = str;
  for (s += i; *s && --n >= 0;) *p++ = *s++;
  *p = '\0';
  double ep[6];
  if (std::sscanf(str, "%lf %lf %lf %lf %lf %lf", ep, ep + 1, ep + 2, ep + 3, ep + 4, ep + 5) < 6) {
    return -1;
  }
  if (ep[0] < 100.0) ep[0] += ep[0] < 80.0 ? 2000.0 : 1900.0;
  *t = epoch2time(ep);
  return 0;
}

split_time_t epoch2time(const double* ep) {
  constexpr int kDayOfYear[] = {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  split_time_t t{};
  const int year = static_cast<int>(ep[0]);
  const int mon = static_cast<int>(ep[1]);
  const int day = static_cast<int>(ep[2]);
  if (year < 1970 || year > 2099 || mon < 1 || mon > 12) return t;
  const std::int64_t days = (year - 1970) * 365 + (year - 1969) / 4 + kDayOfYear[mon - 1] + day -
                            2 + (year % 4 == 0 && mon >= 3 ? 1 : 0);
  const double whole = std::floor(ep[5]);
  t.time = days * 86400 + static_cast<int>(ep[3]) * 3600 + static_cast<int>(ep[4]) * 60 +
           static_cast<std::int64_t>(whole);
  t.sec = ep[5] - whole;
  return t;
}

void time2epoch(split_time_t t, double* ep) {
  constexpr int kMonthDays[48] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 28, 31, 30,
                                  31, 30, 31, 31, 30, 31, 30, 31, 31, 29, 31, 30, 31, 30, 31, 31,
                                  30, 31, 30, 31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const std::int64_t days = t.time / 86400;
  const std::int64_t sec = t.time - days * 86400;
  std::int64_t day = days % 1461;
  int mon = 0;
  for (; mon < 48 && day >= kMonthDays[mon]; ++mon) day -= kMonthDays[mon];
  ep[0] = static_cast<double>(1970 + days / 1461 * 4 + mon / 12);
  ep[1] = mon % 12 + 1;
  ep[2] = static_cast<double>(day + 1);
  ep[3] = static_cast<double>(sec / 3600);
  ep[4] = static_cast<double>(sec % 3600 / 60);
  ep[5] = static_cast<double>(sec % 60) + t.sec;
}

split_time_t gpst2time(int week, double sec) { return week_to_time(kGpst0, week, sec); }
double time2gpst(split_time_t t, int* week) { return time_to_week(kGpst0, t, week); }
split_time_t gst2time(int week, double sec) { return week_to_time(kGst0, week, sec); }
double time2gst(split_time_t t, int* week) { return time_to_week(kGst0, t, week); }
split_time_t bdt2time(int week, double sec) { return week_to_time(kBdt0, week, sec); }
double time2bdt(split_time_t t, int* week) { return time_to_week(kBdt0, t, week); }

split_time_t timeadd(split_time_t t, double sec) {
  t.sec += sec;
  const double whole = std::floor(t.sec);
  t.time += static_cast<std::int64_t>(whole);
  t.sec -= whole;
  return t;
}

double timediff(split_time_t t1, split_time_t t2) {
  return static_cast<double>(t1.time - t2.time) + t1.sec - t2.sec;
}

split_time_t timeget() {
  double ep[6] = {};
  timeval tv{};
  if (gettimeofday(&tv, nullptr) == 0) {
    std::tm utc{};
    gmtime_r(&tv.tv_sec, &utc);
    ep[0] = utc.tm_year + 1900;
    ep[1] = utc.tm_mon + 1;
    ep[2] = utc.tm_mday;
    ep[3] = utc.tm_hour;
    ep[4] = utc.tm_min;
    ep[5] = utc.tm_sec + tv.tv_usec * 1e-6;
  }
  return timeadd(epoch2time(ep), state().offset);
}

void timeset(split_time_t t) { state().offset += timediff(t, timeget()); }

void setleapsec(double leap_seconds) { state().leap_seconds = leap_seconds; }
double getleapsec() { return state().leap_seconds; }

split_time_t gpst2utc(split_time_t t) {
  if (state().leap_seconds >= 1.0) return timeadd(t, -state().leap_seconds);
  for (const auto& row : kLeaps) {
    const split_time_t tu = timeadd(t, row[6]);
    if (timediff(tu, epoch2time(row)) >= 0.0) return tu;
  }
  return t;
}

split_time_t utc2gpst(split_time_t t) {
  if (state().leap_seconds >= 1.0) return timeadd(t, state().leap_seconds);
  for (const auto& row : kLeaps) {
    if (timediff(t, epoch2time(row)) >= 0.0) return timeadd(t, -row[6]);
  }
  return t;
}

split_time_t gpst2bdt(split_time_t t) { return timeadd(t, -kBdsLagSeconds); }
split_time_t bdt2gpst(split_time_t t) { return timeadd(t, kBdsLagSeconds); }

double time2sec(split_time_t t, split_time_t* day) {
  double ep[6];
  time2epoch(t, ep);
  const double sec = ep[3] * 3600.0 + ep[4] * 60.0 + ep[5];
  ep[3] = ep[4] = ep[5] = 0.0;
  *day = epoch2time(ep);
  return sec;
}

double utc2gmst(split_time_t t, double ut1_utc) {
  constexpr double kJ2000[] = {2000, 1, 1, 12, 0, 0};
  const split_time_t tut = timeadd(t, ut1_utc);
  split_time_t tut0{};
  const double ut = time2sec(tut, &tut0);
  const double T = timediff(tut0, epoch2time(kJ2000)) / 86400.0 / 36525.0;
  const double t2 = T * T;
  const double t3 = t2 * T;
  const double gmst0 = 24110.54841 + 8640184.812866 * T + 0.093104 * t2 - 6.2e-6 * t3;
  const double gmst = gmst0 + 1.002737909350795 * ut;
  return std::fmod(gmst, 86400.0) * PI / 43200.0;
}

void time2str(split_time_t t, char* s, int size, int n) {
  if (s == nullptr || size <= 0) return;
  if (n < 0) n = 0;
  if (n > 12) n = 12;
  if (1.0 - t.sec < 0.5 / std::pow(10.0, n)) {
    t.time++;
    t.sec = 0.0;
  }
  double ep[6];
  time2epoch(t, ep);
  std::snprintf(s, static_cast<std::size_t>(size), "%04.0f/%02.0f/%02.0f %02.0f:%02.0f:%0*.*f",
                ep[0], ep[1], ep[2], ep[3], ep[4], n <= 0 ? 2 : n + 3, n <= 0 ? 0 : n, ep[5]);
}

const char* time_str(split_time_t t, int n) {
  time2str(t, state().text, sizeof state().text, n);
  return state().text;
}

double time2doy(split_time_t t) {
  double ep[6];
  time2epoch(t, ep);
  ep[1] = ep[2] = 1.0;
  ep[3] = ep[4] = ep[5] = 0.0;
  return timediff(t, epoch2time(ep)) / 86400.0 + 1.0;
}

int adjgpsweek(int week) {
  int w = 0;
  time2gpst(utc2gpst(timeget()), &w);
  if (w < 1560) w = 1560;
  return week + (w - week + 512) / 1024 * 1024;
}

std::uint32_t tickget() {
  timespec tp{};
  if (clock_gettime(CLOCK_MONOTONIC, &tp) == 0) {
    return static_cast<std::uint32_t>(tp.tv_sec * 1000u + tp.tv_nsec / 1000000u);
  }
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<std::uint32_t>(tv.tv_sec * 1000u + tv.tv_usec / 1000u);
}

void sleepms(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

void deg2dms(double deg, double* dms) {
  const double a = std::fabs(deg);
  dms[0] = std::floor(a);
  dms[1] = std::floor((a - dms[0]) * 60.0);
  dms[2] = ((a - dms[0]) * 60.0 - dms[1]) * 60.0;
  dms[0] = std::copysign(dms[0], deg);
}

double dms2deg(const double* dms) {
  const double magnitude = std::fabs(dms[0]) + dms[1] / 60.0 + dms[2] / 3600.0;
  return std::signbit(dms[0]) ? -magnitude : magnitude;
}

}  // namespace qz::gnss
