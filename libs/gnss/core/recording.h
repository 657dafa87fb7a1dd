// Support recordings: for one run of the process, everything the receiver sent and every
// correction sent to it, in a folder named after the first recorded second. A one-line switch file
// arms the recording; reading it resets it to "off", so it covers exactly the next start.
#pragma once

#include <cstdint>

#include "libs/gnss/core/types.h"

namespace qz::gnss {

inline constexpr const char* kRecordSwitchPath = "/data/app/conf/gnssrecoard.cfg";
inline constexpr const char* kRecordRoot = "/mnt/gnss_data";

// Reads the switch (1 records) and rewrites the file as "0". -1 when it is missing or empty; the
// file is reset all the same.
QZ_INT32 get_save_dat_config__septentrio_x5(const char* path);
QZ_INT32 get_save_dat_config_support();

// Names the folder after the current local time and creates it. -1, with `destination` untouched,
// while the clock is unset (before 2022), when the name does not fit or the folder cannot be made.
QZ_INT32 save_create_dir_name(char* destination, QZ_INT32 size);

// Append to "Support.sbf" and "diff.bin" while recording; 0 and nothing written when not. -1 when
// the folder, the file or the write failed; the next call tries again.
QZ_INT32 save_support_log__septentrio_x5(const char* data, QZ_INT32 length);
QZ_INT32 save_diff_log__septentrio_x5(const char* data, QZ_INT32 length);

}  // namespace qz::gnss
