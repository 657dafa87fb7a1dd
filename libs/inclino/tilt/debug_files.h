// The numbered debug folder /mnt/tiltmeasure<n> with the trace files of the tilt process. Nothing
// is opened while saving is off, and what is printed to a closed file is dropped.
#pragma once

#include <string>

#include "libs/inclino/trace/text_log.h"

namespace qz::inclino {

enum class Trace { kTest = 0, kProcess = 1, kTiltPos = 2, kTilt = 3, kVar = 4 };

struct DebugFiles {
  bool saving = false;
  std::string folder;  // of the open set, empty while none is
  TextLog inspos, gpspos, kf, raw, result;
  TextLog process, tiltpos, tilt, var, test, align;
};

DebugFiles& debug_files();

// Opens folder n when saving is on, closing the earlier set first. Returns 1.
int VIDO_INIT2(int n);
void tilt_debug_open(const char* prefix);
void tilt_debug_close();
// Closes the whole set.
void debug_files_close();
[[gnu::format(printf, 2, 3)]] void tilt_debug_out(Trace kind, const char* format, ...);

}  // namespace qz::inclino
