/*
 * Builds the JSON for one mark from a pose and writes it into the project, logging the outcome
 * instead of returning it.
 */
#include "services/qz_slam/control/mark_file.h"

#include <nlohmann/json.hpp>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz::laser {

void write_mark_file(const std::filesystem::path& project, int number,
                     const laserSlamPosData& pose) {
  constexpr int kKeyMarkType = 2;
  constexpr int kIndent = 4;
  // The ordered type keeps the keys as listed here; plain json would sort them.
  const nlohmann::ordered_json mark = {
      {"type", kKeyMarkType},
      {"title", "Mark"},
      {"position", {{"x", pose.x}, {"y", pose.y}, {"z", pose.z}}},
      {"posture", {{"roll", pose.roll}, {"pitch", pose.pitch}, {"yaw", pose.yaw}}}};
  const std::filesystem::path path = project / format("MARK/Mark%d/mark.json", number);
  // Each number has its own folder: 3 goes to MARK/Mark3/mark.json.
  dir_create(path.parent_path());
  if (replace_file(path, mark.dump(kIndent))) {
    QZ_LOG_INFO("标注文件关闭成功 path = %s", path.c_str());
  } else {
    QZ_LOG_ERROR("标注文件打开失败 path = %s", path.c_str());
  }
}

}  // namespace qz::laser
