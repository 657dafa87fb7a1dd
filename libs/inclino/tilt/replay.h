// Recorded text lines back into the caller's record.
#pragma once

#include <span>

#include "libs/inclino/api/inclino.h"

namespace qz::inclino {

// Numbers split at any of the delimiters, as strtok does (empty fields are skipped); a token that
// is no number gives 0. At most 30 values; the text is cut at 1023 characters.
int Str2Array(const char* text, const char* delims, std::span<double, 30> out);

// 0 for a line shorter than 18 characters, 1 for a GNSS line, 2 for any other (an IMU line).
int decode_rawdata(const char* line, tilt_data_double& out);

}  // namespace qz::inclino
