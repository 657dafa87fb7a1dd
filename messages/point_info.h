// Questions to the SLAM service about a point. The answer is the request, filled in.
#pragma once

#include "messages/record.h"

namespace qz {

enum class PointInfoKind : std::uint32_t {
  kCtrlPoint = 0,
  kPointToPhoto = 1,
  kPhotoToCoordinate = 2,
  kPointToCoordinateStart = 3,
  kPointToCoordinateSample = 4,
};

// Where is the tip of the pole now?
struct CtrlPointInfo {
  char sequence[100]{};
  std::uint8_t reserved[4]{};
  double arm[3]{};
  double time{};         // answer
  double position[3]{};  // answer
};

// Which photos show this point?
struct PointToPhotoInfo {
  double position[3]{};
  char project_name[100]{};
  char original_photo[40]{};   // answer
  char processed_photo[40]{};  // answer
  std::uint8_t reserved[4]{};
};

// Which coordinate has the pixel in row h and column w?
struct PhotoToCoordinateInfo {
  std::uint32_t h{};
  std::uint32_t w{};
  double lon{};  // answer, like the rest
  double lat{};
  double alt{};
};

// A start uses only the result and the time; a sample asks with the time and the pixel.
struct PointToCoordinateInfo {
  std::uint8_t result{};
  std::uint8_t reserved0[7]{};
  double utc_time{};
  std::int32_t h{};
  std::int32_t w{};
  double lon{};
  double lat{};
  double alt{};
  float hacc{};
  float vacc{};
  float distance{};
  std::uint8_t reserved1[4]{};
};

struct slam_point_info_req {
  PointInfoKind kind{};
  std::uint8_t reserved[4]{};
  union {
    PointToPhotoInfo to_photo{};  // the largest, so that it clears them all
    CtrlPointInfo ctrl_point;
    PhotoToCoordinateInfo from_photo;
    PointToCoordinateInfo to_coordinate;
  };
};
QZ_RECORD_SIZE(slam_point_info_req, 216);
QZ_FIELD_AT(slam_point_info_req, ctrl_point.sequence, 8);
QZ_FIELD_AT(slam_point_info_req, ctrl_point.arm, 112);
QZ_FIELD_AT(slam_point_info_req, ctrl_point.time, 136);
QZ_FIELD_AT(slam_point_info_req, to_photo.original_photo, 132);
QZ_FIELD_AT(slam_point_info_req, from_photo.lon, 16);
QZ_FIELD_AT(slam_point_info_req, to_coordinate.utc_time, 16);
QZ_FIELD_AT(slam_point_info_req, to_coordinate.distance, 64);

using slam_point_info_ack = slam_point_info_req;

}  // namespace qz
