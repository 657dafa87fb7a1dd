// Antenna phase-centre calibrations: ANTEX and NGS files, and the search for an antenna.
#pragma once

#include "libs/gnss/common/basics.h"
#include "libs/gnss/common/records.h"

namespace qz::gnss {

// Appends the antennas of a file: ANTEX when its extension is ".atx" or ".ATX", else NGS. The
// reader's result: 1 once the file is open.
int readpcv(const char* file, pcvs_t* pcvs);
// Azimuth-independent values only. Receiver offsets are stored east, north, up; satellite
// offsets x, y, z. A block without its end adds nothing.
int readantex(const char* file, pcvs_t* pcvs);
// Receiver antennas of seven lines each: type, then offset and variations of two slots.
int readngspcv(const char* file, pcvs_t* pcvs);

// Up to n blank-separated numbers of `text` in mm into v as m; v[0..n-1] start at 0. The count.
int decodef(const char* text, int n, double* v);
// Appends a copy. When memory runs out the whole list is released and the record dropped.
void addpcv(const pcv_t* pcv, pcvs_t* pcvs);

// A satellite's antenna valid at `time`, or for sat 0 the receiver antenna of `type` ("antenna
// radome"): the first holding both words, else the first beginning with the antenna word. Null
// when none fits.
const pcv_t* searchpcv(int sat, const char* type, split_time_t time, const pcvs_t* pcvs);

}  // namespace qz::gnss
