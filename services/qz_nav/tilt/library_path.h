#pragma once

#include <functional>
#include <string>

#include "framework/util/bytes.h"
#include "libs/inclino/api/inclino.h"
#include "messages/nav_ux_link.h"
#include "messages/tilt.h"
#include "services/qz_nav/data_link/ux_settings.h"
#include "services/qz_nav/imu/imr.h"
#include "services/qz_nav/tilt/imu_gnss_data.h"

namespace qz::nav {

struct LibraryTiltPorts {
  // Week and milliseconds of week of the receiver's time; 0 and 0 while unknown.
  std::function<std::pair<std::uint32_t, std::uint32_t>()> gnss_time;
  // The current GNSS epoch of the RTK data path.
  std::function<IMU_GNSS_DATA_STRUCT()> imu_gnss_data;
  std::function<void(NAV_UX_DATA_TYPE, ByteView)> to_ux;
};

// A second tilt path, through the tilt-measurement library's own process instead of the tilt
// core. Nothing in the service runs it; a caller hands it the tilt ring's samples on the RTK data
// task, as it would the live process.
class LibraryTiltPath {
 public:
  static constexpr double kPoleM = 2.05;
  static constexpr int kImuType = 16465;
  static constexpr std::uint32_t kDisabledStatus = 57005;

  LibraryTiltPath(UxSettings& settings, LibraryTiltPorts ports)
      : settings_(settings), ports_(std::move(ports)) {}

  // -1 for no sample or while the GNSS time is unknown.
  int vido_process(const RTK_IMU_DATA_STRUCT* sample);

  static TILT_REPLY_STRUCT reply_of(const tilt_result& out);
  // The "$GTIMU" sentence of a library input, with its check and line end.
  static std::string imu_sentence(const tilt_data_double& in);

 private:
  void fill_input(const RTK_IMU_DATA_STRUCT& sample);
  void run_byStruct();
  void collect(const std::string& sentence);

  UxSettings& settings_;
  const LibraryTiltPorts ports_;
  tilt_data_double input_{};
  tilt_result output_{};
  double last_epoch_s_ = 0;
  int last_slot_ = -1;
  bool pps_seen_ = false;
  bool was_enabled_ = false;
  bool waiting_ = false;
  double reinit_at_ = 0;
  double last_reply_s_ = -1;
  std::string sentences_;
  int sentence_count_ = 0;
};

}  // namespace qz::nav
