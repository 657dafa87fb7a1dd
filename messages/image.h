// The shared memories in which qz_camera leaves each camera's latest image for qz_slam.
#pragma once

#include "messages/record.h"

namespace qz {

inline constexpr const char* kImageShmNames[] = {"/image_shm1", "/image_shm2"};

// Rows, columns and type count towards the blob's length.
inline constexpr std::size_t kImageBlobHeaderBytes = 12;
inline constexpr std::size_t kImageMaxPixelBytes = 0x400000 - kImageBlobHeaderBytes;

// Four megabytes: not for the stack.
struct laserSlamImage {
  double time{};  // UTC seconds; 0 before the first image
  std::int32_t rows{};
  std::int32_t cols{};
  std::int32_t type{};                         // OpenCV's matrix type
  std::uint8_t pixels[kImageMaxPixelBytes]{};  // row by row, without padding
  std::uint32_t blob_length{};                 // 0 for an empty image
  std::uint8_t reserved[4]{};
};
QZ_RECORD_SIZE(laserSlamImage, 0x400010);
QZ_FIELD_AT(laserSlamImage, pixels, 20);
QZ_FIELD_AT(laserSlamImage, blob_length, 0x400008);

}  // namespace qz
