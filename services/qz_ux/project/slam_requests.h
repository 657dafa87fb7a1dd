#pragma once

#include <array>
#include <atomic>
#include <string_view>

#include "framework/util/clock.h"
#include "framework/util/guarded.h"
#include "messages/point_info.h"
#include "services/qz_ux/common/app_sender.h"
#include "services/qz_ux/project/control_points.h"

namespace qz::ux {

// Passes the app's questions about points to the SLAM service and its answers back. The app counts
// time in GPS seconds, the SLAM service in UTC. Thread-safe.
class SlamRequests {
 public:
  SlamRequests(ControlPoints& points, AppSender& app) : points_(points), app_(app) {}

  void slam_app_init();

  // Type 0 keeps the stored pole. Either way the app is told the pole.
  void slam_pole_info_set(std::uint8_t type, const std::array<double, 3>& arm);

  // kErrMalformed for an id that the file cannot hold, kErrNameExists for one that is recorded.
  Result slam_req_ctrl_point(std::string_view sequence);
  Result slam_ctrl_point_delete(std::string_view sequence);
  void ctrl_point_upload();

  void slam_req_point_to_photo(std::string_view project, const std::array<double, 3>& point);
  void slam_req_photo_to_coordinate(std::uint32_t h, std::uint32_t w);
  void slam_req_point_to_coordinate_start(double gps_time);
  void slam_req_point_to_coordinate_sample(std::int32_t h, std::int32_t w, double gps_time);

  void slam_ack_msg_handler(const slam_point_info_ack& answer);

 private:
  struct Pole {
    std::uint8_t type = 0;
    std::array<double, 3> arm{};
  };

  double gps_to_utc_offset() const { return kGpsEpochUnixSeconds - leap_seconds_; }

  void record_ctrl_point(const CtrlPointInfo& point);
  void relay(const PointToPhotoInfo& answer);
  void relay(const PhotoToCoordinateInfo& answer);
  void relay_start(const PointToCoordinateInfo& answer);
  void relay_sample(const PointToCoordinateInfo& answer);

  ControlPoints& points_;
  AppSender& app_;
  Guarded<Pole> pole_;
  std::atomic<int> leap_seconds_ = kDefaultLeapSeconds;
};

}  // namespace qz::ux
