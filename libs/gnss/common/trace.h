// The common routines' diagnostics: off until a trace file is opened, and then written only up to
// the set level. Process-wide and unguarded: trace from one thread at a time.
#pragma once

#include <cstdint>

namespace qz::gnss {

struct gnss_obs_rec_t;
struct nav_t;

// Truncates the file; an empty name, or a file that cannot be opened, traces to standard error.
// Starts the clock of tracet.
void traceopen(const char* file);
void traceclose();
void tracelevel(int level);  // lines up to this level are written; 0 at first

// "level message".
void trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "level seconds-since-traceopen: message".
void tracet(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The n x m column-major matrix, each element p wide with q decimals.
void tracemat(int level, const double* A, int n, int m, int p, int q);
// One line per observation.
void traceobs(int level, const gnss_obs_rec_t* obs, int n);
// The broadcast, GLONASS and SBAS ephemerides, precise ephemerides and precise clocks.
void tracenav(int level, const nav_t* nav);
void tracegnav(int level, const nav_t* nav);
void tracehnav(int level, const nav_t* nav);
void tracepeph(int level, const nav_t* nav);
void tracepclk(int level, const nav_t* nav);
// The bytes in hexadecimal, a blank after every eighth, then a line feed.
void traceb(int level, const std::uint8_t* p, int n);

}  // namespace qz::gnss
