#pragma once

#include "services/qz_ux/machine/host_time.h"
#include "services/qz_ux/machine/state_machine.h"
#include "services/qz_ux/machine/system_actions.h"
#include "services/qz_ux/nav_link/nav_link.h"
#include "services/qz_ux/project/slam_requests.h"
#include "services/qz_ux/status/rmc_tracker.h"
#include "services/qz_ux/upload/upload_control.h"

namespace qz::ux {

// The device as the servers and the bus handlers see it: the service's parts, wired together. Each
// says which threads may use it. Constructing them starts nothing.
struct Core {
  Core(ProductData product_data, Board& clocks_and_light, Radio& radio, AppSender& app);

  // The main thread's periodic work.
  void tick();

  // Whether the name means the folder of a project that has not closed yet.
  bool is_running_project(std::string_view name) const;

  const ProductData product;
  Board& board;
  DeviceState device;
  ReportStore reports;
  Guarded<Identity> identity;
  Settings settings;
  Health health;
  RmcTracker position;
  const LogArchiver archiver;
  ProjectRecorder recorder;
  SlamRequests slam;
  BatterySwap battery_swap;
  UploadControl upload;
  StateMachine machine;
  SystemActions actions;
  HostTime host_time;
  NavLink nav_link;
};

}  // namespace qz::ux
