#include "services/qz_ux/core/core.h"

#include "services/qz_ux/project/project_folder.h"

namespace qz::ux {

Core::Core(ProductData product_data, Board& clocks_and_light, Radio& radio, AppSender& app)
    : product(std::move(product_data)),
      board(clocks_and_light),
      health(device, board),
      archiver(product.log_archive_password),
      recorder(settings, archiver, product.dvn_public_key),
      slam(recorder.control_points(), app),
      battery_swap(device, reports, app,
                   [this] { machine.ux_project_cmd_handler({}, ProjectCommand::kStop); }),
      upload(radio),
      machine({.device = device,
               .board = board,
               .reports = reports,
               .health = health,
               .identity = identity,
               .recorder = recorder,
               .battery_swap = battery_swap,
               .in_upload_mode = [this] { return upload.upload_is_upload_mode(); },
               .on_capture_closed = [this] { actions.on_capture_closed(); }}),
      actions(device, board, machine, recorder.md5_queue()) {}

void Core::tick() {
  machine.ux_state_machine();
  recorder.md5_queue().ux_md5_info_write_monitor();
  actions.user_action_monitor();
  actions.ft_action_monitor();
}

bool Core::is_running_project(std::string_view name) const {
  return device.ux_project_running() &&
         is_same_project(name, recorder.ux_current_project_basic_info_get().name);
}

}  // namespace qz::ux
