/*
 * Creates and edits the JSON information file inside a project's folder. Changes to an existing
 * file take one path, edit_info: it checks the project, opens the file, runs the caller's lambda
 * and saves. A new project first gets its folders and a skeleton file, and its start values are
 * then written through that same path. Closing, digests, comments and renaming are short edits on
 * top of it, and the file is opened anew for each of them.
 */
#include "services/qz_ux/project/project_info.h"

#include <cinttypes>
#include <filesystem>

#include "framework/config/cfg_json.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "services/qz_ux/project/project_folder.h"

namespace qz::ux {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMd5List = "Md5List";

fs::path info_path(std::string_view name) { return project_path(name) / "INFO/info.json"; }

// The order matters, as each step needs the folder made by the one before. The skeleton holds an
// empty "info" object because edit_info opens the file by that node.
Result project_folder_create(std::string_view name) {
  const fs::path folder = project_path(name);
  if (const Result result = dir_create(folder); result != kOk) {
    QZ_LOG_ERROR("project folder create failed, path: %s", folder.c_str());
    return result;
  }
  if (const Result result = dir_create(folder / "INFO"); result != kOk) {
    QZ_LOG_ERROR("project info folder create failed, path: %s/INFO", folder.c_str());
    return result;
  }
  if (replace_file(info_path(name), "{\r\n  \"info\":\r\n  {\r\n  }\r\n}")) return kOk;
  QZ_LOG_ERROR("project info file init write error! %s", folder.c_str());
  return kErrFailed;
}

// Opens the file, lets `edit` change it and, unless that returns false, saves it.
template <typename Edit>
Result edit_info(std::string_view name, Edit edit) {
  if (!project_exist(name)) {
    QZ_LOG_ERROR("project not exist, projName: %s", std::string(name).c_str());
    return kErrFailed;
  }
  cfg_json_handle file;
  if (cfg_json_init(file, info_path(name), "info") != kOk) {
    QZ_LOG_ERROR("proj info init error! path: %s", info_path(name).c_str());
    return kErrFailed;
  }
  // When the edit returns false the && skips the sync, so a half-made change is not written out.
  return edit(file) && cfg_json_sync(file) == kOk ? kOk : kErrFailed;
}

// The order of the keys is part of the format.
bool write_start_values(cfg_json_handle& file, const project_info& info) {
  const auto text = [&](const char* key, std::string_view value) {
    cfg_json_set_string(file, key, value);
  };
  const auto number = [&](const char* key, double value) { cfg_json_set_number(file, key, value); };
  text("ProductSeries", "Z-QRT");
  text("DevType", info.device.name);
  number("DevId", info.device.configured_dev_type);
  text("DevPN", info.device.pn);
  text("DevSN", info.device.sn);
  text("CpuId", info.device.cpu_id);
  text("LidarSN", info.lidar_sn);
  text("Firmware", info.device.firmware.text());
  text("prjName", info.name);
  // The scene is stored as the number of its enumerator, so renumbering project_scene would change
  // the meaning of files already on cards.
  number("PrjMode", static_cast<int>(info.scene));
  number("PrjColor", info.color.PrjColor());
  number("Prj3dgs", info.color.Prj3dgs());
  number("PrjCam", info.color.PrjCam());
  number("PrjRtk", info.color.PrjRtk());
  number("PrjLas", info.color.PrjLas());
  number("LasMode", info.color.LasMode());
  text("StartTime", info.start_time);
  // The three zeros are start values that project_info_update replaces by key; Operator and Addr
  // below are replaced by project_info_set_comment.
  number("WorkingTime", 0);
  number("WorkingMil", 0);
  number("FileSize", 0);
  // The flag becomes a number: 1 while the sensors are not on GNSS time, otherwise 0.
  number("TimMod", info.free_running_time);
  number("IsCamSynTimeCorrected", 0);
  text("Operator", "NULL");
  text("Addr", "NULL");
  // This is the list that project_info_set_md5_list later appends to.
  return cfg_json_set_empty_array(file, kMd5List) == kOk;
}

}  // namespace

Result project_info_init(const project_info& info) {
  if (!is_valid_new_project_name(info.name)) return kErrBadArgument;
  // This check has to come before the creation, which replaces the information file with the empty
  // skeleton and would wipe the values of an existing project.
  if (project_exist(info.name)) {
    QZ_LOG_ERROR("project exist, projName: %s", info.name.c_str());
    return kErrFailed;
  }
  if (const Result result = project_folder_create(info.name); result != kOk) {
    QZ_LOG_ERROR("project folder create failed! projName: %s", info.name.c_str());
    return result;
  }
  return edit_info(info.name,
                   [&](cfg_json_handle& file) { return write_start_values(file, info); });
}

Result project_info_update(std::string_view name, std::uint32_t work_time_s,
                           std::uint64_t file_size, float mileage) {
  return edit_info(name, [&](cfg_json_handle& file) {
    QZ_LOG_INFO("projName:%s", std::string(name).c_str());
    QZ_LOG_INFO("workTimeSec=%u, workMil=%06f", work_time_s, mileage);
    QZ_LOG_INFO("fileSize=%" PRIu64, file_size);
    cfg_json_set_number(file, "WorkingTime", work_time_s);
    cfg_json_set_number(file, "WorkingMil", mileage);
    // Numbers go in as double, which holds whole byte counts exactly up to 2^53, about 9 PB.
    cfg_json_set_number(file, "FileSize", static_cast<double>(file_size));
    return true;
  });
}

Result project_info_set_on_close(std::string_view name, std::uint32_t work_time_s, float mileage,
                                 const LogArchiver& archiver) {
  // The size is taken before the logs are packed, so the archive made below is not part of this
  // figure. A missing project measures 0, and the update then fails without writing.
  const Result result = project_info_update(name, work_time_s, project_file_size(name), mileage);
  // The archive is an extra: its failure is only logged, and the caller gets the result of the
  // update. The existence check keeps the archiver from being pointed into a folder that is not
  // there.
  if (!project_exist(name) ||
      archiver.log_zip_get_last_logs(project_path(name) / "INFO/inf.zip") != kOk) {
    QZ_LOG_WARN("log_zip_get_last_logs error");
  }
  return result;
}

// Adds one record with the path and the digest at the end of the list. Earlier records are not
// searched, so reporting a file twice asks for two records.
Result project_info_set_md5_list(std::string_view name, const MD5_INFO_STRUCT& file) {
  const std::string path(text_of(file.path));
  QZ_LOG_INFO("set md5 info:%s", path.c_str());
  return edit_info(name, [&](cfg_json_handle& info) {
    const Result result =
        cfg_json_array_append(info, kMd5List, {{"FilePath", path}, {"Md5Code", text_of(file.md5)}});
    if (result != kOk) QZ_LOG_ERROR("Md5List node get error");
    return result == kOk;
  });
}

bool project_info_lacks_room(std::string_view name) {
  // The new file is written beside the old one, and takes at least one block more for the record.
  constexpr std::uintmax_t kRecordRoomBytes = 4096;
  if (!project_exist(name)) return false;
  std::error_code size_error, space_error;
  const std::uintmax_t size = fs::file_size(info_path(name), size_error);
  const fs::space_info space = fs::space(project_path(name), space_error);
  // A file of 10000 bytes needs 14096 bytes available; with 14095 the answer is true. If either
  // query fails the answer is false, so an unknown state does not count as a full card. The errors
  // are tested first because a failed file_size returns the largest value, and the sum would wrap
  // around.
  return !size_error && !space_error && space.available < size + kRecordRoomBytes;
}

Result project_info_set_comment(std::string_view name, std::string_view operator_name,
                                std::string_view address) {
  return edit_info(name, [&](cfg_json_handle& file) {
    return cfg_json_set_string(file, "Operator", operator_name) == kOk &&
           cfg_json_set_string(file, "Addr", address) == kOk;
  });
}

// The file is edited while the folder still bears the old name, since edit_info finds it through
// that name; the folder is renamed last. Passing the present name again gives kErrNameExists,
// because the project itself is found under it.
Result project_info_set_name(std::string_view name, std::string_view new_name) {
  if (!is_valid_new_project_name(new_name)) return kErrBadArgument;
  if (project_exist(new_name)) return kErrNameExists;
  const Result result = edit_info(name, [&](cfg_json_handle& file) {
    return cfg_json_set_string(file, "prjName", new_name) == kOk;
  });
  if (result != kOk) return result;
  const fs::path from = project_path(name), to = project_path(new_name);
  QZ_LOG_INFO("projPath: %s, newProjPath: %s", from.c_str(), to.c_str());
  return ::rename(from.c_str(), to.c_str()) == 0 ? kOk : kErrFailed;
}

}  // namespace qz::ux
