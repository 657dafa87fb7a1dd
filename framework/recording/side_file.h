// What accompanies a sensor's data file in a project.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "framework/recording/sensor_identity.h"
#include "framework/util/md5.h"
#include "messages/project.h"

namespace qz {

// The lidar's .SP file and a camera's .TP file.
struct SideFile {
  SensorIdentity sensor;
  std::string data_file_name;
  double start_time = 0;  // Unix seconds, from the system clock
  double stop_time = 0;
};

// The log lines begin with `label`.
[[nodiscard]] bool write_side_file(const std::filesystem::path& path, const SideFile& content,
                                   const std::string& label);

// The project's start time as it appears in file names, where it must not name a folder.
std::string start_time_in_names(const project_start_info& project);

// Copies a calibration file into a folder of the project.
[[nodiscard]] bool copy_into(const std::filesystem::path& file,
                             const std::filesystem::path& folder);

MD5_INFO_STRUCT make_md5_info(std::string_view path_in_project, const Md5Digest& digest);

// Receives the digest of a finished file, on the thread that wrote it.
using Md5Reporter = std::function<void(const MD5_INFO_STRUCT&)>;

}  // namespace qz
