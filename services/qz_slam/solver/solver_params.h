#pragma once

#include <trajmap/run_types.h>

#include <optional>

#include "messages/project.h"

namespace qz::laser {

// Nothing unless the project's path is one folder directly under the card's projects folder.
std::optional<SLAM::SolverParams> solver_params_for(const project_start_info& project);

}  // namespace qz::laser
