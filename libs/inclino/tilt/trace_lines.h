// Single trace lines of the navigator, the filter and a GGA sentence.
#pragma once

#include <cstdio>
#include <string>

#include "libs/inclino/input/epoch.h"
#include "libs/inclino/nav/gikf.h"

namespace qz::inclino {

// The exclusive-or of the bytes; 0 for none.
int NMEA_Check(const void* p, int len);
// The navigator's latitude, longitude and height, with the record's time and status.
std::string printf_gga(const StrapdownNav& nav, const CLCData& epoch);
void printf_gga(std::FILE* f, const StrapdownNav& nav, const CLCData& epoch);
// The roots of the first 15 variances after a leading field.
void printf_kf(std::FILE* f, const GIKF& kf, int n);
void printf_kf(std::FILE* f, const GIKF& kf, double t);
void printf_kf(std::FILE* f, const GIKF& kf, int n, double t);

}  // namespace qz::inclino
