// How pictures get from a camera's node, a local stream socket, into the media system. The reader
// connects and sends one request; the camera then sends pictures until either side closes.
#pragma once

#include <array>
#include <string>

#include "framework/util/bytes.h"
#include "framework/util/unique_fd.h"
#include "platform/media/media.h"

namespace media {

enum class PictureFormat : std::uint32_t { kNv12 = 0, kJpeg = 1 };

// A raw frame has exactly this size. A JPEG picture states its own, and may be smaller.
struct PictureRequest {
  PictureFormat format{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
static_assert(sizeof(PictureRequest) == 12);

// Precedes each picture.
struct PictureHeader {
  std::uint64_t time_us = 0;  // CLOCK_MONOTONIC_RAW
  std::uint64_t bytes = 0;
};
static_assert(sizeof(PictureHeader) == 16);

// The reading end. It connects when asked for a picture, and again after the camera went away.
// Belongs to one thread.
class CameraLink {
 public:
  CameraLink(std::string node, PictureFormat format, Size size);

  // The frame's buffer is valid until the next call. A picture that is still incomplete at the
  // timeout is continued then.
  bool receive(Frame& frame, std::chrono::milliseconds timeout);

 private:
  using Deadline = std::chrono::steady_clock::time_point;

  bool connect();
  bool fill(std::span<std::uint8_t> target, std::size_t& filled, Deadline deadline);

  const std::string node_;
  const PictureRequest request_;
  qz::UniqueFd socket_;
  std::array<std::uint8_t, sizeof(PictureHeader)> header_{};
  std::size_t header_filled_ = 0;
  qz::Bytes picture_;
  std::size_t picture_filled_ = 0;
};

}  // namespace media
