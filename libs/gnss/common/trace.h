// The common routines' diagnostics: off until a trace file is opened.
#pragma once

namespace qz::gnss {

void traceopen(const char* file);
void traceclose();
void tracelevel(int level);  // lines up to this level are written
void trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qz::gnss
