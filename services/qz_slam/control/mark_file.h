#pragma once

#include <filesystem>

#include "services/qz_slam/stream/records.h"

namespace qz::laser {

// Writes MARK/Mark<number>/mark.json of the project. A failure is logged.
void write_mark_file(const std::filesystem::path& project, int number,
                     const laserSlamPosData& pose);

}  // namespace qz::laser
