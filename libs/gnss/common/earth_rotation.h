// Earth rotation parameters: the IGS ERP file and the values at a time.
#pragma once

#include "libs/gnss/common/basics.h"

namespace qz::gnss {

struct erpd_t {
  double mjd;
  double xp, yp;    // pole, rad
  double xpr, ypr;  // pole rates, rad/day
  double ut1_utc;   // s
  double lod;       // length of day, s/day
};

// Entries in file order, expected in increasing MJD. Released by its owner (std::free of data).
struct erp_t {
  int n, nmax;
  erpd_t* data;
};

// Appends the entries of an IGS ERP file (lines of at least 5 numbers). 1, or 0 when the file
// cannot be opened or memory runs out, which also releases the list.
int readerp(const char* file, erp_t* erp);
// {xp, yp, UT1-UTC, LOD} at a GPS time: interpolated between neighbours, extrapolated by the
// rates beyond the ends. 0 without entries.
int geterp(const erp_t* erp, split_time_t time, double* erpv);

}  // namespace qz::gnss
