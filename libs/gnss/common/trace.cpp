#include "libs/gnss/common/trace.h"

#include <cstdarg>
#include <cstdio>

#include "libs/gnss/common/navigation.h"
#include "libs/gnss/common/records.h"

namespace qz::gnss {
namespace {

struct Trace {
  std::FILE* file = nullptr;
  int level = 0;
  std::uint32_t start_tick = 0;
};

Trace& tracer() {
  static Trace instance;
  return instance;
}

// The trace file when a line of this level is to be written, else null.
std::FILE* sink(int level) {
  const Trace& t = tracer();
  return t.file != nullptr && level <= t.level ? t.file : nullptr;
}

const char* id_of(int sat, char (&id)[16]) {
  satno2id(sat, id, sizeof id);
  return id;
}

const char* text_of(split_time_t t, int decimals, char (&text)[64]) {
  time2str(t, text, sizeof text, decimals);
  return text;
}

}  // namespace

void traceopen(const char* file) {
  traceclose();
  Trace& t = tracer();
  t.file = file && file[0] ? std::fopen(file, "w") : nullptr;
  if (t.file == nullptr) t.file = stderr;
  t.start_tick = tickget();
}

void traceclose() {
  Trace& t = tracer();
  if (t.file && t.file != stderr) std::fclose(t.file);
  t.file = nullptr;
}

void tracelevel(int level) { tracer().level = level; }

void trace(int level, const char* format, ...) {
  std::FILE* fp = sink(level);
  if (fp == nullptr) return;
  std::fprintf(fp, "%d ", level);
  va_list args;
  va_start(args, format);
  std::vfprintf(fp, format, args);
  va_end(args);
  std::fflush(fp);
}

void tracet(int level, const char* format, ...) {
  std::FILE* fp = sink(level);
  if (fp == nullptr) return;
  const std::uint32_t elapsed = tickget() - tracer().start_tick;  // wraps with the tick
  std::fprintf(fp, "%d %9.3f: ", level, elapsed / 1000.0);
  va_list args;
  va_start(args, format);
  std::vfprintf(fp, format, args);
  va_end(args);
  std::fflush(fp);
}

void tracemat(int level, const double* A, int n, int m, int p, int q) {
  std::FILE* fp = sink(level);
  if (fp == nullptr) return;
  matfprint(A, n, m, p, q, fp);
  std::fflush(fp);
}

void traceobs(int level, const gnss_obs_rec_t* obs, int n) {
  std::FILE* fp = sink(level);
  if (fp == nullptr) return;
  char text[64], id[16];
  for (int i = 0; i < n; ++i) {
    const gnss_obs_rec_t& o = obs[i];
    std::fprintf(fp, " (%2d) %s %-3s rcv%d %13.3f %13.3f %13.3f %13.3f %d %d %d %d %3.1f %3.1f\n",
                 i + 1, text_of(o.time, 3, text), id_of(o.sat, id), o.rcv, o.L[0], o.L[1], o.P[0],
                 o.P[1], o.LLI[0], o.LLI[1], o.code[0], o.code[1], o.SNR[0] * 0.25,
                 o.SNR[1] * 0.25);
  }
  std::fflush(fp);
}

void tracenav(int level, const nav_t* nav) {
  std::FILE* fp = sink(level);
  if (fp == nullptr) return;
  char toe[64], ttr[64], id[16];
  for (int i = 0; nav->eph && i < nav->n; ++i) {
    const eph_t& e = nav->eph[i];
    std::fprintf(fp, "(%3d) %-3s : %s %s %3d %3d %02x\n", i + 1, id_of(e.sat, id),
                 text_of(e.toe, 0, toe), text_of(e.ttr, 0, ttr), e.iode, e.iodc, e.svh);
  }
  const double* ion = nav->ion_gps;
  std::fprintf(fp, "(ion) %9.4e %9.4e %9.4e %9.4e\n", ion[0], ion[1], ion[2], ion[3]);
  std::fprintf(fp, "(ion) %9.4e %9.4e %9.4e %9.4e\n", ion[4], ion[5], ion[6], ion[7]);
  const double* gal = nav->ion_gal;
  std::fprintf(fp, "(ion) %9.4e %9.4e %9.4e %9.4e\n", gal[0], gal[1], gal[2], gal[3]);
  std::fflush(fp);
}

void tracegnav(int level, const nav_t* nav) {
  std::FILE* fp = sink(level);
  if (fp == nullptr) return;
  char toe[64], tof[64], id[16];
  for (int i = 0; nav->geph && i < nav->ng; ++i) {
    const geph_t& g = nav->geph[i];
    std::fprintf(fp, "(%3d) %-3s : %s %s %2d %2d %8.3f\n", i + 1, id_of(g.sat, id),
                 text_of(g.toe, 0, toe), text_of(g.tof, 0, tof), g.frq, g.svh, g.taun * 1e6);
  }
  std::fflush(fp);
}

void tracehnav(int level, const nav_t* nav) {
  std::FILE* fp = sink(level);
  if (fp == nullptr) return;
  char t0[64], tof[64], id[16];
  for (int i = 0; nav->seph && i < nav->ns; ++i) {
    const seph_t& s = nav->seph[i];
    std::fprintf(fp, "(%3d) %-3s : %s %s %2d %2d\n", i + 1, id_of(s.sat, id), text_of(s.t0, 0, t0),
                 text_of(s.tof, 0, tof), s.svh, s.sva);
  }
  std::fflush(fp);
}

void tracepeph(int level, const nav_t* nav) {
  std::FILE* fp = sink(level);
  if (fp == nullptr) return;
  char text[64], id[16];
  for (int i = 0; nav->peph && i < nav->ne; ++i) {
    const peph_t& p = nav->peph[i];
    text_of(p.time, 0, text);
    for (int j = 0; j < MAXSAT; ++j) {
      std::fprintf(fp, "%-3s %d %-3s %13.3f %13.3f %13.3f %13.3f %6.3f %6.3f %6.3f %6.3f\n", text,
                   p.index, id_of(j + 1, id), p.pos[j][0], p.pos[j][1], p.pos[j][2],
                   p.pos[j][3] * 1e9, p.std[j][0], p.std[j][1], p.std[j][2], p.std[j][3] * 1e9);
    }
  }
  std::fflush(fp);
}

void tracepclk(int level, const nav_t* nav) {
  std::FILE* fp = sink(level);
  if (fp == nullptr) return;
  char text[64], id[16];
  for (int i = 0; nav->pclk && i < nav->nc; ++i) {
    const pclk_t& c = nav->pclk[i];
    text_of(c.time, 0, text);
    for (int j = 0; j < MAXSAT; ++j) {
      std::fprintf(fp, "%-3s %d %-3s %13.3f %6.3f\n", text, c.index, id_of(j + 1, id),
                   c.clk[j][0] * 1e9, c.std[j][0] * 1e9);
    }
  }
  std::fflush(fp);
}

void traceb(int level, const std::uint8_t* p, int n) {
  std::FILE* fp = sink(level);
  if (fp == nullptr) return;
  for (int i = 0; i < n; ++i) std::fprintf(fp, "%02X%s", p[i], i % 8 == 7 ? " " : "");
  std::fprintf(fp, "\n");
  std::fflush(fp);
}

}  // namespace qz::gnss
