#include "libs/gnss/common/trace.h"

#include <cstdarg>
#include <cstdio>

namespace qz::gnss {
namespace {

struct Trace {
  std::FILE* file = nullptr;
  int level = 0;
};

Trace& tracer() {
  static Trace instance;
  return instance;
}

}  // namespace

void traceopen(const char* file) {
  traceclose();
  tracer().file = std::fopen(file, "w");
}

void traceclose() {
  if (tracer().file) std::fclose(tracer().file);
  tracer().file = nullptr;
}

void tracelevel(int level) { tracer().level = level; }

void trace(int level, const char* format, ...) {
  Trace& t = tracer();
  if (t.file == nullptr || level > t.level) return;
  std::fprintf(t.file, "%d ", level);
  va_list args;
  va_start(args, format);
  std::vfprintf(t.file, format, args);
  va_end(args);
  std::fflush(t.file);
}

}  // namespace qz::gnss
