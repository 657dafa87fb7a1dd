// "loop_ends.txt" takes a run's loops to the pose graph; docs/solver.md gives the format.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "libs/trajmap/core/constraints.h"

namespace SLAM::LoopResultFile {

inline constexpr char kName[] = "loop_ends.txt";

// The loop search's folder within a run's temporary folder.
std::filesystem::path folderIn(const std::filesystem::path& tempFolder);

// Reports a failure itself.
bool write(const std::filesystem::path& path, std::span<const RelaTrans> loops);

// The valid loops of the run with that temporary folder; none when it has no file. Lines that hold
// no loop are skipped.
std::vector<RelaTrans> getLoopSearchResultFromFile(const std::filesystem::path& tempFolder);

}  // namespace SLAM::LoopResultFile
