#include <cstdio>

#include "framework/config/cfg_json.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "messages/app_link.h"
#include "services/qz_core/ftest/commands.h"

namespace qz::ftest {
namespace {

using namespace std::chrono_literals;

constexpr auto kAppLinkWait = 1000ms;
constexpr auto kLinkUpWait = 3000ms;
constexpr const char* kProtocolVersion = "v1.0";
constexpr const char* kDefaultDeviceName = "unknown";
constexpr std::size_t kDeviceNameChars = 31;
constexpr std::size_t kFolderNameChars = 100;

const char* pb_test_status_to_str(SpeedTestStatus status) {
  static constexpr std::array<const char*, 5> kNames = {"unstarted", "testing", "pass", "failed",
                                                        "canceled"};
  const auto index = static_cast<std::size_t>(status);
  return index < kNames.size() ? kNames[index] : "";
}

bool request_system_info(SlamLink& slam) {
  const bool answered = request_and_wait(slam, kAckSystemInfo, kAppLinkWait, [&] {
    slam.slam_mavlink_msg_request(slam_system_info::kSpec.id);
  });
  if (!answered) QZ_LOG_ERROR("wait SLAM_SYSTEM_INFO:#8002 timeout");
  return answered;
}

int api_pb_set_factory(SlamLink& slam, std::string_view request, std::string_view param,
                       ft_frame_stream& out) {
  if (param != "0" && param != "1") {
    QZ_LOG_ERROR("api_pb_set_factory:parm error");
    return answer::error(out, request, FT_RC_INVALID_PARAM);
  }
  QZ_LOG_INFO("api_pb_set_factory:%d", param[0] - '0');
  slam_data_obj& data = slam.slam_get_slam_data_obj();
  if (param == "0") {
    if (data.factory_mode.load() != 0) slam.leave_factory_mode();
    return answer::ok(out, request);
  }
  if (data.factory_mode.load() != 0) return answer::ok(out, request);
  slam.begin_factory_mode();
  if (wait_flag_set(data.link_up, kLinkUpWait) == 0 && slam.enter_factory_mode_done()) {
    return answer::ok(out, request);
  }
  if (data.factory_mode.load() != 0) {
    slam.leave_factory_mode();
    return answer::error(out, request, FT_RC_TIMEOUT);
  }
  return answer::error(out, request, FT_RC_REJECTED);
}

// A reboot or shutdown through qz_ux; "ok" only when it agreed.
int request_power(SlamLink& slam, bool reboot, std::string_view request, ft_frame_stream& out) {
  const bool answered =
      request_and_wait(slam, reboot ? kAckReboot : kAckShutdown, kAppLinkWait, [&] {
        reboot ? slam.slam_mavlink_msg_request_reboot() : slam.slam_mavlink_msg_request_shutdown();
      });
  if (!answered) {
    QZ_LOG_ERROR(reboot ? "wait SLAM_REQUEST_REBOOT:#8017 timeout"
                        : "wait SLAM_REQUEST_SHUTDOWN:#8027 timeout");
    return answer::error(out, request, FT_RC_TIMEOUT);
  }
  const std::int32_t result = slam.slam_get_slam_data_obj().ack_result.load();
  if (result != 0) {
    QZ_LOG_ERROR("cmdRet:%d", result);
    return answer::error(out, request, FT_RC_FAILED);
  }
  return answer::ok(out, request);
}

}  // namespace

namespace answer {

int ok(ft_frame_stream& out, std::string_view request, std::optional<std::string_view> data) {
  return ft_make_response_frame(out, request, FT_RESPONSE_OK, FT_RC_SUCCESS, data) ? 0 : -1;
}

int error(ft_frame_stream& out, std::string_view request, FtReturnCode code,
          std::optional<std::string_view> data) {
  return ft_make_response_frame(out, request, FT_RESPONSE_ERROR, code, data) ? 0 : -1;
}

}  // namespace answer

bool request_and_wait(SlamLink& slam, AckType type, std::chrono::milliseconds timeout,
                      const std::function<void()>& send) {
  slam.expect(type);
  send();
  return wait_flag_clear(slam.slam_get_slam_data_obj().ack_wait, timeout) == 0;
}

FtHandler in_factory_mode(SlamLink& slam, FtHandler handler) {
  return [&slam, handler = std::move(handler)](std::string_view request, std::string_view param,
                                               ft_frame_stream& out) {
    if (slam.slam_get_slam_data_obj().factory_mode.load() == 0) {
      return answer::error(out, request, FT_RC_UNKNOWN);
    }
    return handler(request, param, out);
  };
}

std::optional<std::string> build_date_digits(std::string_view date) {
  std::array<char, 8> month{};
  int day = 0;
  int year = 0;
  const std::string text(date);
  if (std::sscanf(text.c_str(), "%7s %d %d", month.data(), &day, &year) != 3) return std::nullopt;
  const int number = get_month_number_from_str(month.data());
  if (number == 0) return std::nullopt;
  return format("%04d%02d%02d", year, number, day);
}

bool is_station_folder_name(std::string_view name) {
  return is_path_component(name) && name.size() <= kFolderNameChars;
}

std::vector<ft_cmd_entry> pb_set_table(CommandContext context) {
  SlamLink& slam = context.slam;
  return {
      {"factory",
       [&slam](std::string_view request, std::string_view param, ft_frame_stream& out) {
         return api_pb_set_factory(slam, request, param, out);
       }},
      {"shutdown",
       in_factory_mode(slam,
                       [&slam](std::string_view request, std::string_view, ft_frame_stream& out) {
                         return request_power(slam, false, request, out);
                       })},
      {"reboot",
       in_factory_mode(slam,
                       [&slam](std::string_view request, std::string_view, ft_frame_stream& out) {
                         return request_power(slam, true, request, out);
                       })},
      {"cancel_test", in_factory_mode(slam,
                                      [&slam](std::string_view request, std::string_view param,
                                              ft_frame_stream& out) {
                                        if (param != "tfcard_speed") {
                                          return answer::error(out, request, FT_RC_UNSUPPORTED);
                                        }
                                        slam.slam_tfcard_speed_test_cancel();
                                        return answer::ok(out, request);
                                      })},
      {"renovation",
       in_factory_mode(slam,
                       [&slam](std::string_view request, std::string_view, ft_frame_stream& out) {
                         if (!delete_config_file()) {
                           return answer::error(out, request, FT_RC_FAILED);
                         }
                         return request_power(slam, true, request, out);
                       })},
  };
}

std::vector<ft_cmd_entry> pb_get_table(CommandContext context) {
  SlamLink& slam = context.slam;
  // The cached identity, once qz_ux has sent its system information.
  const auto identity = [&slam](std::function<std::string(const SlamCache&)> field) {
    return in_factory_mode(
        slam, [&slam, field](std::string_view request, std::string_view, ft_frame_stream& out) {
          if (!request_system_info(slam)) return answer::error(out, request, FT_RC_TIMEOUT);
          return answer::ok(out, request, field(slam.cache()));
        });
  };
  return {
      {"sn", identity([](const SlamCache& cache) { return cache.sn; })},
      {"pn", identity([](const SlamCache& cache) { return cache.pn; })},
      {"protocol_version",
       [](std::string_view request, std::string_view, ft_frame_stream& out) {
         return answer::ok(out, request, kProtocolVersion);
       }},
      {"build_date",
       [](std::string_view request, std::string_view, ft_frame_stream& out) {
         QZ_LOG_INFO("build data:%s", __DATE__);
         const std::optional<std::string> digits = build_date_digits(__DATE__);
         if (!digits) {
           QZ_LOG_ERROR("month match error");
           return answer::error(out, request, FT_RC_FAILED);
         }
         return answer::ok(out, request, *digits);
       }},
      {"model", identity([](const SlamCache& cache) { return format("%u", cache.model); })},
      {"name",
       [&slam](std::string_view request, std::string_view, ft_frame_stream& out) {
         std::string name = kDefaultDeviceName;
         if (slam.slam_get_device_name(name) != kOk) {
           QZ_LOG_ERROR("dev name read error");
           name = kDefaultDeviceName;
         }
         name.resize(std::min(name.size(), kDeviceNameChars));
         return answer::ok(out, request, name);
       }},
      {"test_status",
       in_factory_mode(
           slam,
           [&slam](std::string_view request, std::string_view param, ft_frame_stream& out) {
             if (param != "tfcard_speed") {
               return answer::error(out, request, FT_RC_UNSUPPORTED);
             }
             const SpeedTestReport report = slam.slam_tfcard_speed_test_get_status();
             return answer::ok(out, request,
                               format("%s,%.3f,%.3f", pb_test_status_to_str(report.status),
                                      report.percent, report.speed));
           })},
  };
}

FactorySettings FactorySettings::load(const std::filesystem::path& path) {
  FactorySettings settings;
  cfg_json_handle file;
  if (cfg_json_init(file, path, "factoryTest") != kOk) {
    QZ_LOG_WARN("%s has no factory test settings", path.c_str());
    return settings;
  }
  settings.battery_part_number = cfg_json_get_string(file, "batteryPartNumber").value_or("");
  settings.file_channel_secret = cfg_json_get_string(file, "fileChannelSecret").value_or("");
  settings.root_password.key_file = cfg_json_get_string(file, "rootPasswordKey").value_or("");
  settings.root_password.start_marker =
      cfg_json_get_string(file, "rootPasswordStartMarker").value_or("");
  settings.root_password.end_marker =
      cfg_json_get_string(file, "rootPasswordEndMarker").value_or("");
  return settings;
}

CommandTables make_command_tables(CommandContext context) {
  return {pb_set_table(context), pb_get_table(context), ts_set_table(context),
          ts_get_table(context)};
}

}  // namespace qz::ftest
