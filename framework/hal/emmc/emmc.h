#pragma once

#include <filesystem>

#include "framework/util/result.h"

namespace qz {

// kErrFailed (logged) when nothing is mounted there or the file system is in use.
Result hal_emmc_umount(const std::filesystem::path& mount_point);

bool hal_emmc_is_mounted(const std::filesystem::path& mount_point);

}  // namespace qz
