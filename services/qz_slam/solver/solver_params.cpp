/*
 * Translates a project's start message into the solver's parameters: scene and colour options
 * become mode numbers, and the working and output folders follow from the project's name and path.
 * A path outside the project root yields nothing.
 */
#include "services/qz_slam/solver/solver_params.h"

#include "framework/util/files.h"
#include "services/qz_slam/files.h"

namespace qz::laser {
namespace {

constexpr int kScanMode = 1;
constexpr const char* kDataFolder = "/SLAM_DATA";

int scene_mode(project_scene scene) {
  switch (scene) {
    case project_scene::kOutdoor:
      return 1;
    case project_scene::kIndoor:
      return 2;
    case project_scene::kNoContact:
      return 3;
    default:
      return 0;
  }
}

int quality_mode(project_color options) {
  constexpr int kByLasMode[] = {0, 1, 99, 0};
  // LasMode must lie in 0 to 3, the table's bounds; 2 gives 99, and PrjLas overrides the table
  // with -1.
  return options.PrjLas() ? -1 : kByLasMode[options.LasMode()];
}

}  // namespace

std::optional<SLAM::SolverParams> solver_params_for(const project_start_info& project) {
  const std::string path(text_of(project.path));
  const std::string root = std::string(kProjectRoot) + "/";
  if (!path.starts_with(root)) return std::nullopt;
  const std::string name = path.substr(root.size());
  // The name becomes part of strTempFolder, which the start deletes recursively, so it must not
  // lead elsewhere.
  if (!is_path_component(name)) return std::nullopt;
  return SLAM::SolverParams{.upperMode = kScanMode,
                            .scenceMode = scene_mode(project.scene),
                            .testMode = 1,
                            .quality_mode = quality_mode(project.color),
                            .config_file = kCalibrationPath,
                            .strTempFolder = kProjectWorkRoot + ("/" + name) + kDataFolder,
                            .strProjectFolder = path,
                            .strOutFolder = path + kDataFolder};
}

}  // namespace qz::laser
