#pragma once

// The upgrade of the lidar with a patch placed on the device: power, network, a lidar at its
// working address, the version check, the upload, and everything put back as it was.

#include <string>

namespace qz::lidarflash {

inline constexpr const char* kDefaultPatchPath = "/data/sbin/laser.bin";
inline constexpr const char* kDefaultVersionsPath = "/data/sbin/laser_version";

// 0, or -1 when anything failed. The patch is deleted in every case, and eth0 and the lidar's
// power are put back also when the deletion failed.
int process_patch(const std::string& patch, const std::string& metadata);

}  // namespace qz::lidarflash
