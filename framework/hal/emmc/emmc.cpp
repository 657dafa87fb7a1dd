/*
 * Unmounts file systems and looks mount points up in the kernel's mount table.
 */
#include "framework/hal/emmc/emmc.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "framework/log/log.h"
#include "framework/util/files.h"

namespace qz {

Result hal_emmc_umount(const std::filesystem::path& mount_point) {
  if (::umount(mount_point.c_str()) == 0) return kOk;
  QZ_LOG_ERROR("cannot unmount %s: %s", mount_point.c_str(), std::strerror(errno));
  return kErrFailed;
}

bool hal_emmc_is_mounted(const std::filesystem::path& mount_point) {
  const std::string mounts = read_file("/proc/self/mounts").value_or("");
  // The blanks on both sides make this match a whole field, so "/mnt/a" is not found in "/mnt/ab".
  return mounts.find(' ' + mount_point.string() + ' ') != std::string::npos;
}

}  // namespace qz
