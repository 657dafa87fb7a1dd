#include "services/qz_ux/rtk_qzp/rtk_qzp.h"

#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "services/qz_ux/qzp_groups/test_port.h"

namespace qz::ux {
namespace {

using namespace std::chrono_literals;

constexpr int kQzpSlot = 4;          // message io 17
constexpr int kTestCommandSlot = 5;  // no message io
constexpr int kFirstPlainIo = 13;    // 13 to 16 name slots 0 to 3, which are never opened
constexpr int kQzpServerType = 0, kTestCommandServerType = 2;
constexpr int kQzpChannelBase = 170;
constexpr auto kNavPollPeriod = 5ms;

}  // namespace

// By message io: 13 to 16 the first four slots, 17 every client of the data port.
bool CoreDevice::send(ByteView frames, int io) {
  if (frames.empty()) {
    QZ_LOG_ERROR("dsm_qzp_getdata_fortransfor@QZ_NULL == uszdata or 0 == isize");
    return false;
  }
  if (io >= kFirstPlainIo && io < kFirstPlainIo + 4) {
    return net_.dsm_base_data_writeto_server(frames, io - kFirstPlainIo);
  }
  if (io == qzp::kIoWifi) return net_.dsm_base_data_writeto_server(frames, kQzpSlot);
  return false;
}

void CoreDevice::send_to_test_port(ByteView text) {
  (void)net_.dsm_base_data_writeto_server(text, kTestCommandSlot);
}

void CoreDevice::to_nav(NAV_UX_DATA_TYPE type, ByteView payload) {
  if (!core_.nav_link.module_communication_ux_to_data(type, payload)) {
    QZ_LOG_WARN("frame %d of %zu bytes to qz_nav lost", type, payload.size());
  }
}

std::optional<std::int32_t> CoreDevice::gnss_setting(GnssSetting setting) {
  return core_.settings.ux_cfg_get_gnss_user_cfg(setting);
}

void CoreDevice::set_gnss_setting(GnssSetting setting, std::int32_t value) {
  if (core_.settings.ux_cfg_set_gnss_user_cfg(setting, value) != kOk) {
    QZ_LOG_WARN("gnss user config not saved");
  }
}

qzp::DeviceFacts CoreDevice::facts() {
  const Identity identity = core_.identity.get();
  const auto [supply, battery, gnss_firmware] = core_.reports.with([](const Reports& reports) {
    return std::tuple(reports.power_supply, reports.ux_bat_eq_get(), reports.gnss_fw_version);
  });
  return {.sn = identity.sn,
          .pn = identity.pn,
          .name = identity.name,
          .firmware = identity.firmware.text(),
          .firmware_date = identity.firmware.date,
          .gnss_firmware = gnss_firmware,
          .external_power =
              supply == PowerSupply::kExternalDirect || supply == PowerSupply::kExternalPd,
          .battery_level = battery,
          .only_beidou = identity.ux_nav_is_only_bd()};
}

qzp::WifiPlaceholder CoreDevice::wifi_placeholder() {
  return {.ssid = core_.product.receiver_protocol_ap_name,
          .password = core_.product.receiver_protocol_ap_password};
}

void CoreDevice::shutdown() { core_.actions.ux_req_sys_shutdown(); }

Result CoreDevice::reboot(std::chrono::microseconds delay) {
  return core_.actions.ux_req_sys_reboot(delay);
}

RtkQzp::RtkQzp(Core& core)
    : core_(core),
      device_(core, net_),
      groups_(device_),
      pushes_(device_, groups_.subscriptions()) {
  groups_.install(dispatcher_);
}

bool RtkQzp::rtk_qzp_task_start() {
  task_thread_ = start_thread("rtkQzpTask", [this](const std::stop_token& stop) {
    rtk_qzp_init();
    while (sleep_unless_stopped(stop, kNavPollPeriod))
      core_.nav_link.ux_communication_data_parser();
  });
  return task_thread_.joinable();
}

void RtkQzp::rtk_qzp_init() {
  QZ_LOG_INFO("Doing net initialize");
  if (net_.ready()) QZ_LOG_INFO("net initialize ok");
  if (net_.dsm_net_server_init(
          kQzpSlot, kQzpPort, kQzpServerType,
          [this](ClientId client, ByteView bytes) { dsm_data_readfrom_wifi(client, bytes); })) {
    QZ_LOG_INFO("1212 ok port=%d", kQzpPort);
  } else {
    QZ_LOG_ERROR("dsm_net_server_init error");
  }
  if (net_.dsm_net_server_init(kTestCommandSlot, kTestCommandPort, kTestCommandServerType,
                               [this](ClientId, ByteView bytes) {
                                 QZ_LOG_INFO("len=%zu uszbuf=%.*s", bytes.size(),
                                             static_cast<int>(bytes.size()),
                                             chars_of(bytes).data());
                                 qzp::decode_cmd(device_, bytes);
                               })) {
    QZ_LOG_INFO("init ok port=%d", kTestCommandPort);
  } else {
    QZ_LOG_ERROR("s_cmd_port=%d error", kTestCommandPort);
  }
  core_.nav_link.ux_communication_init();
  ux_cmd_parses_init();
  event_thread_ = start_thread("rtkQzpEpoll", [this](const std::stop_token& stop) {
    const std::stop_callback wake(stop, [this] { net_.stop(); });
    net_.run();
  });
  QZ_LOG_INFO("rtk_qzp_init ok");
}

void RtkQzp::ux_cmd_parses_init() {
  for (std::uint16_t type = NAV_UX_DATA_GGA; type <= NAV_UX_DATA_GSA; ++type) {
    core_.nav_link.register_handler(static_cast<NAV_UX_DATA_TYPE>(type),
                                    [this](std::uint16_t kind, ByteView sentence) {
                                      pushes_.data_to_ux_cmd__reply_nmea__parser(kind, sentence);
                                    });
  }
  for (std::uint16_t type = NAV_UX_DATA_BLH; type <= NAV_UX_DATA_TILT_REPLY; ++type) {
    core_.nav_link.register_handler(static_cast<NAV_UX_DATA_TYPE>(type),
                                    [this](std::uint16_t kind, ByteView record) {
                                      pushes_.data_to_ux_cmd__reply_data__parser(kind, record);
                                    });
  }
  QZ_LOG_INFO("ux process register success");
}

// Each client has a decoder of its own, so frames that two clients split do not meet.
void RtkQzp::dsm_data_readfrom_wifi(ClientId client, ByteView bytes) {
  ClientDecoder& decoder = decoders_[client.place];
  if (decoder.connection != client.connection) decoder = {.connection = client.connection};
  decoder.decoder.qzp_parser_decode(bytes, [&](const qzp_business_packet& packet) {
    dispatcher_.qzp_cmd_parse(packet, qzp::kIoWifi, kQzpChannelBase + client.place);
  });
}

void RtkQzp::rtk_qzp_server_close() {
  net_.dsm_net_server_close(kQzpSlot);
  net_.dsm_net_server_close(kTestCommandSlot);
}

}  // namespace qz::ux
