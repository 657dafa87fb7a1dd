#pragma once

#include <array>
#include <chrono>
#include <memory>

#include "framework/util/bytes.h"

namespace qz::camera {

// Cameras have the indices 0 and 1. In file names and to the user they are cameras 1 and 2.
inline constexpr int kCameraCount = 2;

inline constexpr std::size_t kMaxImageBytes = 0x400000;

// How many photos, and how many mark photos, of one camera may wait for the card.
inline constexpr std::size_t kMaxWaitingPhotos = 100;
inline constexpr std::chrono::seconds kSlowWrite{5};

// A JPEG picture or a raw frame. Copies share the bytes.
struct rkMpiImage {
  double time = 0;  // Unix seconds
  std::shared_ptr<const Bytes> data;
};

using ImagePair = std::array<rkMpiImage, kCameraCount>;

}  // namespace qz::camera
