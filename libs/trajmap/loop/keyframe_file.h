// Keyframes wait on the disk as binary PCD files of x, y, z and intensity. The format is written
// here because PCL's I/O module would load VTK and several camera drivers into the scanner.
#pragma once

#include <filesystem>

#include "libs/trajmap/loop/loop_cloud.h"

[[nodiscard]] bool writeKeyframeFile(const std::filesystem::path& path, const LoopCloud& cloud);

// Empty unless the file is a whole one from writeKeyframeFile.
LoopCloud readKeyframeFile(const std::filesystem::path& path);
