#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "framework/hal/geofence/geofence.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "framework/util/files.h"
#include "framework/util/process.h"
#include "framework/util/text.h"
#include "services/qz_core/ftest/commands.h"
#include "services/qz_core/ftest/station_params.h"

namespace qz::ftest {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProjectRoot = "/tfcard/ZELTA_ALL/";
constexpr const char* kHostapdConf = "/etc/hostapd.conf";
constexpr const char* kLogFolder = "/log";
constexpr const char* kMapCertificate = "/userconfig/geofence/map.crt";

constexpr int kMaxFolderRemovals = 3;
constexpr std::size_t kMaxCameraFolderChars = 127;
constexpr std::size_t kMaxSsidBytes = 32;
constexpr std::uint16_t kMotorSecondValue = 2000;
constexpr std::size_t kDdrTestMib = 1024;
constexpr std::uint8_t kSceneModeTest = 3;
constexpr double kEarliestHostTime = 1388534400;  // 2014-01-01 00:00:00 UTC
constexpr double kLatestHostTime = 4102444799;    // 2099-12-31 23:59:59 UTC
constexpr std::int32_t kHostTimeNoAnswer = 5;
constexpr std::size_t kMaxMapFields = 201;
constexpr std::size_t kMaxMapFieldChars = 31;

const char* project_result_text(std::int32_t result) {
  static constexpr std::array<const char*, 5> g_prjRetCode = {
      "success", "failed", "project name conflict", "storage not enough", "process except"};
  return result >= 1 && result <= 4 ? g_prjRetCode[static_cast<std::size_t>(result)]
                                    : "unknown error";
}

using Handler = FtHandler;

// 0 ok, else error failed.
int answer_zero_ok(ft_frame_stream& out, std::string_view request, std::int32_t result) {
  QZ_LOG_INFO("cmdRet:%d", result);
  return result == 0 ? answer::ok(out, request) : answer::error(out, request, FT_RC_FAILED);
}

// 0 ok, 1 to 9 that code, above 9 failed.
int answer_device_result(ft_frame_stream& out, std::string_view request, std::int32_t result,
                         const char* error_text) {
  QZ_LOG_INFO("cmdRet:%d", result);
  if (result == 0) return answer::ok(out, request);
  if (result < 0 || result > FT_RC_INVALID_PARAM) {
    QZ_LOG_ERROR("%s", error_text);
    result = FT_RC_FAILED;
  }
  return answer::error(out, request, static_cast<FtReturnCode>(result));
}

class TsSet {
 public:
  explicit TsSet(CommandContext context) : slam_(context.slam), settings_(context.settings) {}

  int prj_start(std::string_view request, std::string_view param, ft_frame_stream& out) {
    const std::optional<NumberAndWord> parsed = number_and_word(param);
    const long action = parsed ? parsed->number : 0;
    const std::string folder = parsed ? parsed->word : "";
    QZ_LOG_INFO("cmd:%ld,dirName:%s", action, folder.c_str());
    if (action < 1 || action > 3) {
      QZ_LOG_ERROR("action parm error");
      return answer::error(out, request, FT_RC_INVALID_PARAM);
    }
    if (!folder.empty() && !is_station_folder_name(folder)) {
      QZ_LOG_ERROR("dirName parm error");
      return answer::error(out, request, FT_RC_INVALID_PARAM);
    }
    if (data().link_up.load() == 0) {
      return answer::error(out, request, FT_RC_FAILED, "mavlink is not connected");
    }
    if (data().sys_status.load() != 1) {
      return answer::error(out, request, FT_RC_FAILED,
                           "slam is not ready,please check system status");
    }
    if (!folder.empty()) {
      const std::string path = kProjectRoot + folder;
      QZ_LOG_INFO("file path:%s", path.c_str());
      for (int removals = 0; folder_exists(path); ++removals) {
        if (removals == kMaxFolderRemovals) {
          QZ_LOG_ERROR("prj doc delete failed");
          return answer::error(out, request, FT_RC_FAILED);
        }
        delete_folder(path);
        QZ_LOG_INFO("delete times:%d", removals + 1);
        std::this_thread::sleep_for(100ms);
      }
    }
    slam_.slam_msg_ft_scene_set(static_cast<std::uint8_t>(action));
    std::this_thread::sleep_for(20ms);
    if (!request_and_wait(slam_, kAckProjectCtrl, 1000ms,
                          [&] { slam_.slam_mavlink_project_ctrl(2, kSceneModeTest, folder); })) {
      QZ_LOG_ERROR("wait SLAM_ACK_MAVLINK_PROJECT_CTRL:#8003 timeout");
      return answer::error(out, request, FT_RC_TIMEOUT);
    }
    const std::int32_t result = data().ack_result.load();
    QZ_LOG_INFO("cmdRet:%d", result);
    if (result == 0) return answer::ok(out, request);
    return answer::error(out, request, FT_RC_FAILED, project_result_text(result));
  }

  int prj_stop(std::string_view request, std::string_view, ft_frame_stream& out) {
    if (!request_and_wait(slam_, kAckProjectCtrl, 3500ms,
                          [&] { slam_.slam_mavlink_project_ctrl(1, kSceneModeTest, {}); })) {
      QZ_LOG_ERROR("wait SLAM_ACK_MAVLINK_PROJECT_CTRL:#8003 timeout");
      return answer::error(out, request, FT_RC_TIMEOUT);
    }
    return answer_zero_ok(out, request, data().ack_result.load());
  }

  // cam_start, cam_stop and cam_photoshot.
  int camera(std::string_view request, std::string_view param, ft_frame_stream& out,
             FtCameraCommand command) {
    const std::optional<NumberAndWord> parsed = number_and_word(param);
    const long index = parsed ? parsed->number : -1;
    const long lowest = command == FT_CAM_PHOTO ? 0 : 1;
    std::string folder = parsed && command == FT_CAM_START ? parsed->word : "";
    folder.resize(std::min(folder.size(), kMaxCameraFolderChars));
    QZ_LOG_INFO("index:%ld,dirName:%s", index, folder.c_str());
    if (!parsed || index < lowest || index > 3) {
      QZ_LOG_ERROR("index parm error");
      return answer::error(out, request, FT_RC_INVALID_PARAM);
    }
    const auto camera = static_cast<std::uint8_t>(index);
    auto timeout = 3000ms;
    std::function<void()> send;
    if (command == FT_CAM_START) {
      if (!folder.empty()) QZ_LOG_INFO("file path:%s%s", kProjectRoot, folder.c_str());
      slam_.slam_msg_ft_scene_set(0);
      std::this_thread::sleep_for(20ms);
      send = [&, camera] { slam_.slam_msg_cam_start(camera, folder); };
    } else if (command == FT_CAM_STOP) {
      send = [&, camera] { slam_.slam_msg_cam_stop(camera); };
    } else {
      timeout = 1000ms;
      send = [&, camera] { slam_.slam_msg_cam_photoshot(camera); };
    }
    if (!request_and_wait(slam_, kAckCamera, timeout, send)) {
      return answer::error(out, request, FT_RC_TIMEOUT);
    }
    return answer_device_result(out, request, data().ack_result.load(), "cam ack error");
  }

  int motor(std::string_view request, std::optional<std::uint16_t> speed, ft_frame_stream& out) {
    if (!request_and_wait(slam_, kAckMotor, 1000ms, [&] {
          if (speed) {
            QZ_LOG_INFO("set speed:%hu rpm", *speed);
            slam_.slam_msg_motor_run(*speed, kMotorSecondValue);
          } else {
            slam_.slam_msg_motor_stop();
          }
        })) {
      return answer::error(out, request, FT_RC_TIMEOUT);
    }
    return answer_device_result(out, request, data().ack_result.load(), "motor ack error");
  }

  int tfcard_empty(std::string_view request, std::string_view, ft_frame_stream& out) {
    if (!request_and_wait(slam_, kAckTfcardEmpty, 30000ms,
                          [&] { slam_.slam_mavlink_msg_tfcard_empty(); })) {
      QZ_LOG_ERROR("wait SLAM_ACK_MAVLINK_TFCARD_EMPTY:#8006 timeout");
      return answer::error(out, request, FT_RC_TIMEOUT);
    }
    return answer_zero_ok(out, request, data().ack_result.load());
  }

  // A qz_ux command whose answer is 0 for success.
  int ux(std::string_view request, FtUxCommand command, std::int32_t value, ft_frame_stream& out) {
    if (!request_and_wait(slam_, kAckUx, 1000ms, [&] { slam_.slam_msg_ux_cmd(command, value); })) {
      return answer::error(out, request, FT_RC_TIMEOUT);
    }
    return answer_zero_ok(out, request, data().ack_result.load());
  }

  int ux_delay(std::string_view request, std::string_view param, FtUxCommand command,
               ft_frame_stream& out) {
    const std::optional<int> seconds = leading_number<int>(param);
    if (!seconds || *seconds <= 0) return answer::error(out, request, FT_RC_INVALID_PARAM);
    QZ_LOG_INFO("set delay:%d", *seconds);
    return ux(request, command, *seconds, out);
  }

  int ssid(std::string_view request, std::string_view param, ft_frame_stream& out) {
    if (param.empty() || param.size() > kMaxSsidBytes ||
        param.find_first_of("\r\n") != std::string_view::npos) {
      return answer::error(out, request, FT_RC_INVALID_PARAM);
    }
    const std::string content = read_file(kHostapdConf).value_or("");
    // The first "ssid=" line gives way to the new one at the top; every other line stays.
    std::string updated = "ssid=" + std::string(param) + "\n";
    bool replaced = false;
    std::string_view rest = content;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (!replaced && line.starts_with("ssid=")) {
        replaced = true;
        continue;
      }
      updated.append(line).append("\n");
    }
    if (!replace_file(kHostapdConf, updated)) {
      QZ_LOG_ERROR("%s write error", kHostapdConf);
      return answer::error(out, request, FT_RC_FAILED);
    }
    return answer::ok(out, request);
  }

  int ddr_test(std::string_view request, std::string_view, ft_frame_stream& out) {
    const std::size_t size = kDdrTestMib << 20;
    const std::unique_ptr<std::uint8_t[]> source(new (std::nothrow) std::uint8_t[size]);
    const std::unique_ptr<std::uint8_t[]> target(new (std::nothrow) std::uint8_t[size]);
    if (!source || !target) {
      QZ_LOG_ERROR("memory allocation failed ");
      return answer::error(out, request, FT_RC_FAILED);
    }
    std::memset(source.get(), 0x55, size);
    const std::uint64_t start = get_local_time_ms();
    std::memcpy(target.get(), source.get(), size);
    // The copy is what is measured: the compiler must not drop it as unused.
    asm volatile("" : : "r"(target.get()) : "memory");
    const std::uint64_t elapsed_ms = std::max<std::uint64_t>(get_local_time_ms() - start, 1);
    const double seconds = elapsed_ms * 0.001;
    const auto speed = static_cast<int>(kDdrTestMib * 1024 / seconds);
    QZ_LOG_INFO("elapsedTime:%.3fs,size:%dKb,speed:%dKb/s", seconds,
                static_cast<int>(kDdrTestMib * 1024), speed);
    return answer::ok(out, request, format("%d", speed));
  }

  int root_pwd(std::string_view request, std::string_view param, ft_frame_stream& out) {
    if (param.empty()) return answer::error(out, request, FT_RC_INVALID_PARAM);
    if (safe_set_root_passwd(param, settings_.root_password) != kOk) {
      return answer::error(out, request, FT_RC_FAILED);
    }
    return answer::ok(out, request);
  }

  int sig_cer(std::string_view request, std::string_view param, ft_frame_stream& out) {
    const std::optional<NumberAndWord> parsed = number_and_word(param);
    QZ_LOG_INFO("index:%ld, cer:%s", parsed ? parsed->number : -1L,
                parsed ? parsed->word.c_str() : "");
    if (!parsed || parsed->number != 0 || parsed->word.empty()) {
      QZ_LOG_ERROR("index parm error");
      return answer::error(out, request, FT_RC_INVALID_PARAM);
    }
    std::filesystem::path path;
    SlamLink::slam_get_sig_cer_path_by_index(0, path);
    QZ_LOG_INFO("sigCer:%s", parsed->word.c_str());
    if (safe_save_sig_cer(parsed->word, path) != kOk) {
      return answer::error(out, request, FT_RC_FAILED);
    }
    return answer::ok(out, request);
  }

  int map_cer(std::string_view request, std::string_view param, ft_frame_stream& out) {
    if (param.empty()) return answer::error(out, request, FT_RC_INVALID_PARAM);
    QZ_LOG_INFO("cer:%.*s", static_cast<int>(param.size()), param.data());
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(kMapCertificate).parent_path(),
                                        error);
    if (safe_save_sig_cer(param, kMapCertificate) != kOk) {
      return answer::error(out, request, FT_RC_FAILED);
    }
    return answer::ok(out, request);
  }

  int tfcard_speed(std::string_view request, std::string_view param, ft_frame_stream& out) {
    std::string_view rest;
    const auto block = leading_number<std::uint32_t>(param, &rest).value_or(0);
    std::uint32_t count = 0;
    if (rest.starts_with(',')) count = leading_number<std::uint32_t>(rest.substr(1)).value_or(0);
    QZ_LOG_INFO("set test tfcard speed parm:%u,%u", block, count);
    switch (slam_.slam_tfcard_speed_test_start(block, count)) {
      case kOk:
        return answer::ok(out, request);
      case kErrBadArgument:
        return answer::error(out, request, FT_RC_INVALID_PARAM);
      case kErrBusy:
        return answer::error(out, request, FT_RC_BUSY);
      default:
        return answer::error(out, request, FT_RC_FAILED);
    }
  }

  int map_test(std::string_view request, std::string_view param, ft_frame_stream& out) {
    std::vector<std::string_view> fields;
    for (const std::string_view field : split(param, ',')) {
      if (!field.empty()) fields.push_back(field);
    }
    const bool shaped =
        fields.size() >= 3 && fields.size() <= kMaxMapFields && fields.size() % 2 == 1 &&
        std::ranges::all_of(
            fields, [](std::string_view field) { return field.size() <= kMaxMapFieldChars; });
    const std::optional<long> count = shaped ? parse_number<long>(fields[0]) : std::nullopt;
    if (!count || static_cast<std::size_t>(*count) != (fields.size() - 1) / 2) {
      return answer::error(out, request, FT_RC_INVALID_PARAM);
    }
    for (std::size_t i = 1; i < fields.size(); i += 2) {
      const std::optional<double> longitude = whole_real(fields[i]);
      const std::optional<double> latitude = whole_real(fields[i + 1]);
      if (!longitude || !latitude) return answer::error(out, request, FT_RC_INVALID_PARAM);
      std::int32_t country = kGeofenceNoCountry;
      if (safety_electronic_fence(country, *latitude, *longitude) != kOk) {
        return answer::error(out, request, FT_RC_FAILED);
      }
    }
    return answer::ok(out, request);
  }

  int host_utc_time(std::string_view request, std::string_view param, ft_frame_stream& out) {
    const std::optional<double> seconds = whole_real(param);
    if (!seconds || *seconds < kEarliestHostTime || *seconds > kLatestHostTime) {
      return answer::error(out, request, FT_RC_INVALID_PARAM);
    }
    if (data().link_up.load() == 0) {
      return answer::error(out, request, FT_RC_FAILED, "mavlink is not connected");
    }
    data().ack_result.store(kHostTimeNoAnswer);
    slam_.expect(kAckHostTime);
    QZ_LOG_INFO("host utc time:%lf", *seconds);
    if (slam_.slam_mavlink_set_host_utc_time(*seconds) != 0) {
      data().ack_wait.store(0);
      return answer::error(out, request, FT_RC_FAILED);
    }
    if (wait_flag_clear(data().ack_wait, 3000ms) != 0) {
      data().ack_wait.store(0);
      return answer::error(out, request, FT_RC_TIMEOUT);
    }
    const std::int32_t result = data().ack_result.load();
    const FtReturnCode code = result == 0   ? FT_RC_SUCCESS
                              : result == 1 ? FT_RC_INVALID_PARAM
                              : result == 2 ? FT_RC_UNSUPPORTED
                              : result == 3 ? FT_RC_REJECTED
                              : result == 5 ? FT_RC_TIMEOUT
                                            : FT_RC_FAILED;
    if (code == FT_RC_SUCCESS) return answer::ok(out, request);
    return answer::error(out, request, code, format("host_result=%d", result));
  }

 private:
  slam_data_obj& data() { return slam_.slam_get_slam_data_obj(); }

  SlamLink& slam_;
  const FactorySettings& settings_;
};

}  // namespace

std::vector<ft_cmd_entry> ts_set_table(CommandContext context) {
  auto ts = std::make_shared<TsSet>(context);
  SlamLink& slam = context.slam;
  using Member = int (TsSet::*)(std::string_view, std::string_view, ft_frame_stream&);
  const auto row = [&](const char* name, Member member) {
    return ft_cmd_entry{
        name, in_factory_mode(slam, [ts, member](std::string_view request, std::string_view param,
                                                 ft_frame_stream& out) {
          return ((*ts).*member)(request, param, out);
        })};
  };
  const auto simple =
      [&](const char* name,
          std::function<int(std::string_view, std::string_view, ft_frame_stream&)> body) {
        return ft_cmd_entry{name, in_factory_mode(slam, std::move(body))};
      };
  const auto plain_ok = [](std::string_view request, std::string_view, ft_frame_stream& out) {
    return answer::ok(out, request);
  };
  const auto camera = [&](const char* name, FtCameraCommand command) {
    return simple(name, [ts, command](std::string_view request, std::string_view param,
                                      ft_frame_stream& out) {
      return ts->camera(request, param, out, command);
    });
  };
  const auto ux_delay = [&](const char* name, FtUxCommand command) {
    return simple(name, [ts, command](std::string_view request, std::string_view param,
                                      ft_frame_stream& out) {
      return ts->ux_delay(request, param, command, out);
    });
  };
  const auto ux = [&](const char* name, FtUxCommand command) {
    return simple(name,
                  [ts, command](std::string_view request, std::string_view, ft_frame_stream& out) {
                    return ts->ux(request, command, 0, out);
                  });
  };
  return {
      row("prj_start", &TsSet::prj_start),
      row("prj_stop", &TsSet::prj_stop),
      camera("cam_start", FT_CAM_START),
      camera("cam_photoshot", FT_CAM_PHOTO),
      camera("cam_stop", FT_CAM_STOP),
      simple("unlock_config", plain_ok),
      simple("config_file_readonly", plain_ok),
      simple("motor_run",
             [ts](std::string_view request, std::string_view param, ft_frame_stream& out) {
               const std::optional<std::uint16_t> speed = leading_number<std::uint16_t>(param);
               if (!speed) return answer::error(out, request, FT_RC_INVALID_PARAM);
               return ts->motor(request, speed, out);
             }),
      simple("motor_stop",
             [ts](std::string_view request, std::string_view, ft_frame_stream& out) {
               return ts->motor(request, std::nullopt, out);
             }),
      simple("iperf_start",
             [](std::string_view request, std::string_view, ft_frame_stream& out) {
               qz_platform_kill_pid_by_name("iperf3");
               start_program({"iperf3", "-s"});
               return answer::ok(out, request);
             }),
      simple("iperf_stop",
             [](std::string_view request, std::string_view, ft_frame_stream& out) {
               qz_platform_kill_pid_by_name("iperf3");
               return answer::ok(out, request);
             }),
      row("tfcard_empty", &TsSet::tfcard_empty),
      simple("log_empty",
             [](std::string_view request, std::string_view, ft_frame_stream& out) {
               std::error_code error;
               // What "rm -r /log/*" removes: the hidden files stay.
               for (const auto& entry : std::filesystem::directory_iterator(kLogFolder, error)) {
                 if (entry.path().filename().string().starts_with('.')) continue;
                 std::error_code removal;
                 std::filesystem::remove_all(entry.path(), removal);
               }
               return answer::ok(out, request);
             }),
      ux("work_info_reset", FtUxCommand::kResetWorkInfo),
      row("ssid", &TsSet::ssid),
      row("ddr_test", &TsSet::ddr_test),
      ux_delay("delay_shutdown", FtUxCommand::kSetShutdownTimer),
      ux_delay("delay_prj_stop", FtUxCommand::kSetProjectStopTimer),
      ux("cancel_delay_shutdown", FtUxCommand::kCancelShutdownTimer),
      ux("cancel_delay_prj_stop", FtUxCommand::kCancelProjectStopTimer),
      simple("slipring_work_time",
             [ts](std::string_view request, std::string_view param, ft_frame_stream& out) {
               const std::optional<std::uint32_t> value = leading_number<std::uint32_t>(param);
               if (!value) return answer::error(out, request, FT_RC_INVALID_PARAM);
               QZ_LOG_INFO("set value:%u", *value);
               return ts->ux(request, FtUxCommand::kSetSlipRingWorkTime,
                             static_cast<std::int32_t>(*value), out);
             }),
      row("root_pwd", &TsSet::root_pwd),
      row("sig_cer", &TsSet::sig_cer),
      row("tfcard_speed", &TsSet::tfcard_speed),
      row("map_cer", &TsSet::map_cer),
      row("map_test", &TsSet::map_test),
      row("host_utc_time", &TsSet::host_utc_time),
  };
}

}  // namespace qz::ftest
