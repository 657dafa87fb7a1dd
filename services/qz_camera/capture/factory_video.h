// The panorama stream with which the factory looks through the cameras (docs/camera.md).
#pragma once

#include <vector>

#include "framework/util/single_client_udp.h"

namespace qz::camera {

inline constexpr std::size_t kMaxPanoramaBytes = 524288;

SingleClientUdp::Options factory_video_port();

// The datagrams that carry one picture. `time` is in Unix seconds.
std::vector<Bytes> factory_video_datagrams(ByteView picture, double time, int leap_seconds);

}  // namespace qz::camera
