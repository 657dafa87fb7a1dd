#include "services/qz_core/ftest/factory_test.h"

#include <cstdlib>

#include "framework/log/log.h"
#include "messages/events.h"

namespace qz::ftest {

FactoryTest::FactoryTest() = default;
FactoryTest::~FactoryTest() = default;

task_cfg FactoryTest::task_cfg_ftest() {
  return {.init = [this] { return ft_init(); }};
}

msg_cfg FactoryTest::msg_cfg_ftest() {
  const auto to = [this](void (SlamLink::*handler)(ByteView)) {
    return [this, handler](const qz_platform_sal_message& message) {
      (slam_.*handler)(message.payload());
    };
  };
  return {.handlers = {
              {MSG_ID_TIME_READY, [](const qz_platform_sal_message&) {}},
              {MSG_ID_FT_CAM_CMD_ACK, to(&SlamLink::slam_msg_ft_cam_cmd_ack)},
              {MSG_ID_FT_LASER_CMD_ACK, to(&SlamLink::slam_msg_ft_laser_cmd_ack)},
              {MSG_ID_FT_MOTOR_CMD_ACK, to(&SlamLink::slam_msg_ft_motor_cmd_ack)},
              {MSG_ID_PWR_NOTIFY, to(&SlamLink::slam_msg_pwr_notify)},
              {MSG_ID_FT_UX_CMD_ACK, to(&SlamLink::slam_msg_ft_ux_cmd_ack)},
              {MSG_ID_NAV_NOTIFY, to(&SlamLink::slam_msg_nav_notify)},
          }};
}

Result FactoryTest::ft_init() {
  settings_ = FactorySettings::load();
  commands_ = std::make_unique<CommandServer>(make_command_tables({slam_, settings_}));
  if (commands_->ft_app_init() != 0) {
    QZ_LOG_ERROR("ft_app_init error");
    std::exit(-1);
  }
  files_ = std::make_unique<FileChannel>(settings_.file_channel_secret);
  if (files_->ft_file_init() != 0) {
    QZ_LOG_ERROR("ft_file_init error");
    std::exit(-1);
  }
  if (slam_.slam_init() != 0) {
    QZ_LOG_ERROR("slam_init error");
    std::exit(-1);
  }
  return kOk;
}

}  // namespace qz::ftest
