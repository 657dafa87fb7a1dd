#pragma once

// A project's information file, INFO/info.json. All functions give kErrFailed (logged) when the
// project or its file is missing or cannot be saved.

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/util/result.h"
#include "messages/project.h"
#include "services/qz_ux/settings/identity.h"
#include "services/qz_ux/storage/log_archive.h"

namespace qz::ux {

struct project_info {
  std::string name;
  Identity device;
  std::string lidar_sn;
  project_scene scene{};
  project_color color;
  std::string start_time;
  bool free_running_time = true;  // the sensors are not on GNSS time yet
};

// Creates the folder and the file; an existing project is not touched. kErrFileIo when the card
// reports an I/O error.
Result project_info_init(const project_info& info);

Result project_info_update(std::string_view name, std::uint32_t work_time_s,
                           std::uint64_t file_size, float mileage);

// Updates with the size as it is now, then adds the newest logs to the project.
Result project_info_set_on_close(std::string_view name, std::uint32_t work_time_s, float mileage,
                                 const LogArchiver& archiver);

Result project_info_set_md5_list(std::string_view name, const MD5_INFO_STRUCT& file);

// Whether the project exists and its card lacks the room to rewrite the information file with one
// more record.
bool project_info_lacks_room(std::string_view name);

Result project_info_set_comment(std::string_view name, std::string_view operator_name,
                                std::string_view address);

// Also renames the folder. kErrNameExists when the new name is taken.
Result project_info_set_name(std::string_view name, std::string_view new_name);

}  // namespace qz::ux
