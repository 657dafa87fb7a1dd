// Station descriptions, the reference station position list and BLQ ocean-loading files.
#pragma once

#include <cstdio>

#include "libs/gnss/common/basics.h"

namespace qz::gnss {

struct sta_t {
  char name[64], marker[64];
  char antdes[64], antsno[64];  // antenna descriptor and serial number
  char rectype[64], recver[64], recsno[64];
  int antsetup, itrf, deltype;  // deltype: 0 east-north-up, 1 ECEF
  double pos[3];                // ECEF, m
  double del[3];                // antenna delta, m
  double hgt;                   // antenna height, m
};

// The position {latitude, longitude (rad), height (m)} of the first station of a list file
// ("lat lon hgt name" lines in degrees, "%" and "#" lines skipped) whose name begins with `rcv`;
// {0, 0, 0} without a match. A file that cannot be opened leaves `pos` as it was.
void readpos(const char* file, const char* rcv, double* pos);

// The ocean-loading record of station `sta` (its first word, case ignored) from a BLQ file into
// `odisp`, 6 rows (amplitudes up, west, south, then phases) by 11 constituents, row fastest. 1, or
// 0 when the file cannot be opened or holds no whole record of the station.
int readblq(const char* file, const char* sta, double* odisp);
// The six data lines of one BLQ record from the current position of `fp`; 1 when all were read,
// else 0 with `odisp` as it was.
int readblqrecord(std::FILE* fp, double* odisp);

}  // namespace qz::gnss
