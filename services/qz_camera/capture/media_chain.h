// The media system's chains of both cameras: input, processing, JPEG encoder and, for the stitch
// path, a second processing group that gives small raw frames.
#pragma once

#include "services/qz_camera/image.h"

namespace qz::camera {

constexpr int stitch_group(int camera) { return camera + kCameraCount; }

// A failure is logged, and leaves in place what has been done so far.
[[nodiscard]] bool build_media_chains(bool with_stitch_path);
[[nodiscard]] bool destroy_media_chains(bool with_stitch_path);

}  // namespace qz::camera
