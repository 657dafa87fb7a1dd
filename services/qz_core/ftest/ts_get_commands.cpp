#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <array>
#include <fstream>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/process.h"
#include "framework/util/text.h"
#include "messages/app_link.h"
#include "services/qz_core/ftest/commands.h"
#include "services/qz_core/ftest/station_params.h"

namespace qz::ftest {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 1000ms;
constexpr const char* kProjectRoot = "/tfcard/ZELTA_ALL/";
constexpr const char* kHostapdConf = "/etc/hostapd.conf";
constexpr const char* kMfgVersion = "/sw/mfg_version";
constexpr const char* kTfcardPartition = "/dev/mmcblk1p1";
constexpr std::array<const char*, 2> kCalibrationFiles = {"/userconfig/zt27_calibration_sec.json",
                                                          "/userconfig/fisheye.yaml"};
constexpr std::size_t kEncoderRecordBytes = 20;
constexpr std::size_t kEncoderAngleAt = 12;
constexpr std::size_t kValueChars = 63;
constexpr std::size_t kAlgorithmChars = 3;
constexpr std::uint32_t kImuHealthBit = 0x2;
constexpr std::uint8_t kLaserStopped = 2;

// The value after "<key>" on the last line that starts with it.
std::optional<std::string> read_key_value(const char* path, std::string_view key) {
  const std::optional<std::string> content = read_file(path);
  if (!content) {
    QZ_LOG_ERROR("%s open error!", path);
    return std::nullopt;
  }
  std::optional<std::string> value;
  for (const std::string_view line : split(*content, '\n')) {
    if (!line.starts_with(key)) continue;
    std::string_view rest = line.substr(key.size());
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    value = std::string(rest.substr(0, kValueChars));
  }
  return value;
}

std::string mcu_version(std::uint32_t word) {
  if (word == 0) return "na";
  const auto b = std::bit_cast<std::array<std::uint8_t, 4>>(word);
  return b[3] != 0 ? format("%d.%d.%d.%d", b[0], b[1], b[2], b[3])
                   : format("%d.%d.%d", b[0], b[1], b[2]);
}

std::optional<long> first_number_of(const std::string& path) {
  const std::optional<std::string> content = read_file(path);
  if (!content || content->empty()) return std::nullopt;
  return leading_number<long>(*content);
}

// The corrected encoder angle of the last whole record of the project's first ".mot" file.
std::optional<std::string> read_angle(std::string_view folder_name) {
  const std::string folder = kProjectRoot + std::string(folder_name) + "/GPS/Rover";
  QZ_LOG_INFO("file path:%s", folder.c_str());
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::optional<std::filesystem::path> found;
  for (const auto& entry : entries) {
    if (entry.path().filename().string().find(".mot") != std::string::npos) {
      found = entry.path();
      break;
    }
  }
  if (!found) {
    QZ_LOG_ERROR("find .mot file fault");
    return std::nullopt;
  }
  QZ_LOG_INFO("reading file: %s\n", found->c_str());
  const UniqueFd file = open_file(*found, O_RDONLY);
  if (!file) {
    QZ_LOG_ERROR("read file error");
    return std::nullopt;
  }
  const off_t size = ::lseek(file.get(), 0, SEEK_END);
  QZ_LOG_INFO("fileSize:%d bytes", static_cast<int>(size));
  if (size < static_cast<off_t>(kEncoderRecordBytes)) return std::nullopt;
  const off_t last = (size / kEncoderRecordBytes - 1) * kEncoderRecordBytes;
  std::array<std::uint8_t, kEncoderRecordBytes> record{};
  if (::pread(file.get(), record.data(), record.size(), last) !=
      static_cast<ssize_t>(record.size())) {
    QZ_LOG_ERROR("read file data error");
    return std::nullopt;
  }
  const std::string angle = format("%.6f", load_le<float>(record.data() + kEncoderAngleAt));
  QZ_LOG_INFO("read angle:%s", angle.c_str());
  return angle;
}

// "<key>\"<value>\"" with the whole key: preceded by the line's start or a blank.
std::string quoted_value(std::string_view line, std::string_view key) {
  const std::string wanted = std::string(key) + "=\"";
  for (std::size_t at = line.find(wanted); at != std::string_view::npos;
       at = line.find(wanted, at + 1)) {
    if (at != 0 && line[at - 1] != ' ') continue;
    const std::size_t start = at + wanted.size();
    const std::size_t end = line.find('"', start);
    if (end == std::string_view::npos) return {};
    return std::string(line.substr(start, std::min<std::size_t>(end - start, 31)));
  }
  return {};
}

std::string read_tfcard_type() {
  const ProgramResult blkid = run_program_for_output({"blkid", kTfcardPartition});
  if (blkid.exit_code < 0) QZ_LOG_ERROR("popen blkid /dev/mmcblk1p1 failed");
  const std::string_view line = std::string_view(blkid.output).substr(0, blkid.output.find('\n'));
  const std::string type = quoted_value(line, "TYPE");
  const std::string label = quoted_value(line, "LABEL");
  if (type != "exfat") return format("na,%s,na", type.c_str());
  const ProgramResult dump = run_program_for_output({"dumpexfat", kTfcardPartition});
  if (dump.exit_code < 0) QZ_LOG_ERROR("popen dumpexfat /dev/mmcblk1p1 failed");
  unsigned cluster = 0;
  for (const std::string_view dump_line : split(dump.output, '\n')) {
    const std::size_t at = dump_line.find("Cluster size");
    if (at == std::string_view::npos) continue;
    // "Cluster size  32768" or "Cluster size: 32768": the third word.
    std::string_view rest = dump_line.substr(at + std::string_view("Cluster size").size());
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t:"), rest.size()));
    cluster = leading_number<unsigned>(rest).value_or(0);
    break;
  }
  return format("%s,%s,%u", label.c_str(), type.c_str(), cluster);
}

class TsGet {
 public:
  explicit TsGet(CommandContext context) : slam_(context.slam), settings_(context.settings) {}

  bool system_info() {
    const bool answered = request_and_wait(slam_, kAckSystemInfo, kWait, [&] {
      slam_.slam_mavlink_msg_request(slam_system_info::kSpec.id);
    });
    if (!answered) QZ_LOG_ERROR("wait SLAM_SYSTEM_INFO:#8002 timeout");
    return answered;
  }

  bool storage_info() {
    const bool answered = request_and_wait(slam_, kAckStorage, kWait, [&] {
      slam_.slam_mavlink_msg_request(slam_storage_info::kSpec.id);
    });
    if (!answered) QZ_LOG_ERROR("wait MAVLINK_MSG_ID_SLAM_STORAGE_INFO:#8005 timeout");
    return answered;
  }

  // The lidar's record; nothing at the time-out.
  std::optional<FT_LASER_CMD_ACK_STRUCT> laser() {
    if (!request_and_wait(slam_, kAckLaser, kWait, [&] { slam_.slam_msg_get_laser_info(); })) {
      QZ_LOG_ERROR("wait MSG_ID_FT_LASER_CMD_ACK timeout");
      return std::nullopt;
    }
    const FT_LASER_CMD_ACK_STRUCT info = slam_.cache().laser_info;
    if (info.connect == 0) QZ_LOG_ERROR("laser is not connected");
    return info;
  }

  std::optional<std::int32_t> ux_timer(FtUxCommand command) {
    if (!request_and_wait(slam_, kAckUx, kWait, [&] { slam_.slam_msg_ux_cmd(command, 0); })) {
      return std::nullopt;
    }
    return slam_.slam_get_slam_data_obj().ack_result.load();
  }

  bool link_up() const { return slam_.slam_get_slam_data_obj().link_up.load() != 0; }

  SlamLink& slam_;
  const FactorySettings& settings_;
};

using Getter = std::function<int(TsGet&, std::string_view request, std::string_view param,
                                 ft_frame_stream& out)>;

// A query that needs the system information first.
Getter from_system_info(std::function<std::string(const SlamCache&)> field) {
  return [field](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
    if (!ts.system_info()) return answer::error(out, request, FT_RC_TIMEOUT);
    return answer::ok(out, request, field(ts.slam_.cache()));
  };
}

// A text field of the lidar's record.
Getter from_laser(std::function<std::string(const FT_LASER_CMD_ACK_STRUCT&)> field) {
  return [field](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
    const std::optional<FT_LASER_CMD_ACK_STRUCT> info = ts.laser();
    if (!info) return answer::error(out, request, FT_RC_TIMEOUT);
    if (info->connect == 0) return answer::error(out, request, FT_RC_FAILED);
    return answer::ok(out, request, field(*info));
  };
}

Getter ux_timer(FtUxCommand command) {
  return [command](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
    const std::optional<std::int32_t> seconds = ts.ux_timer(command);
    if (!seconds) return answer::error(out, request, FT_RC_TIMEOUT);
    return answer::ok(out, request, format("%d", *seconds));
  };
}

template <std::size_t N>
std::string text(const char (&field)[N]) {
  return std::string(text_of(field));
}

}  // namespace

std::vector<ft_cmd_entry> ts_get_table(CommandContext context) {
  auto ts = std::make_shared<TsGet>(context);
  SlamLink& slam = context.slam;
  const auto row = [&](const char* name, Getter getter) {
    return ft_cmd_entry{
        name, in_factory_mode(slam, [ts, getter](std::string_view request, std::string_view param,
                                                 ft_frame_stream& out) {
          return getter(*ts, request, param, out);
        })};
  };
  const auto cache_of = [](TsGet& ts) { return ts.slam_.cache(); };
  std::vector<ft_cmd_entry> table = {
      row("system_status",
          [](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
            if (!ts.link_up()) return answer::error(out, request, FT_RC_TIMEOUT);
            const auto status = ts.slam_.slam_get_slam_data_obj().sys_status.load();
            return answer::ok(out, request, format("%c", '0' + status));
          }),
      row("angle",
          [](TsGet&, std::string_view request, std::string_view param, ft_frame_stream& out) {
            if (param.empty()) return answer::error(out, request, FT_RC_FAILED);
            QZ_LOG_INFO("dirName:%.*s", static_cast<int>(param.size()), param.data());
            if (!is_station_folder_name(param)) return answer::error(out, request, FT_RC_FAILED);
            const std::optional<std::string> angle = read_angle(param);
            if (!angle) return answer::error(out, request, FT_RC_FAILED);
            return answer::ok(out, request, *angle);
          }),
      row("battery_info",
          [](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
            const std::uint16_t capacity = ts.slam_.slam_get_pwr_info().full_capacity;
            if (capacity == 0) return answer::ok(out, request, "na,na");
            return answer::ok(out, request,
                              format("%s,%u", ts.settings_.battery_part_number.c_str(), capacity));
          }),
      row("laser_state",
          [](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
            std::optional<FT_LASER_CMD_ACK_STRUCT> info = ts.laser();
            if (!info) return answer::error(out, request, FT_RC_TIMEOUT);
            if (info->connect == 0) info->work_mode = kLaserStopped;
            return answer::ok(out, request, format("%c", '0' + info->work_mode));
          }),
      row("laser_sn",
          from_laser([](const FT_LASER_CMD_ACK_STRUCT& info) { return text(info.device_sn); })),
      row("laser_hw",
          from_laser([](const FT_LASER_CMD_ACK_STRUCT& info) { return text(info.hw_ver); })),
      row("laser_sw",
          from_laser([](const FT_LASER_CMD_ACK_STRUCT& info) { return text(info.sw_ver); })),
      row("laser_config", from_laser([](const FT_LASER_CMD_ACK_STRUCT& info) {
            return format("%s,%s,%d,%d,%d", text(info.src_ip).c_str(), text(info.dst_ip).c_str(),
                          info.rpm, info.clk, info.return_mode);
          })),
      row("sw_ver", from_system_info([](const SlamCache& cache) { return cache.sw_ver; })),
      row("gnss_sw", from_system_info([](const SlamCache& cache) { return cache.gnss_sw; })),
      row("tfcard_info",
          [cache_of](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
            if (!ts.storage_info()) return answer::error(out, request, FT_RC_TIMEOUT);
            const SlamCache cache = cache_of(ts);
            return answer::ok(out, request, format("%u,%u", cache.tf_total, cache.tf_used));
          }),
      row("ssid",
          [](TsGet&, std::string_view request, std::string_view, ft_frame_stream& out) {
            return answer::ok(out, request, read_key_value(kHostapdConf, "ssid=").value_or("na"));
          }),
      row("cpu_info",
          [](TsGet&, std::string_view request, std::string_view param, ft_frame_stream& out) {
            const std::optional<int> cpu = leading_number<int>(param);
            if (!cpu || *cpu < 0 || *cpu > 7) return answer::error(out, request, FT_RC_FAILED);
            const std::optional<long> temperature =
                first_number_of(format("/sys/class/thermal/thermal_zone%d/temp", *cpu));
            const std::optional<long> frequency = first_number_of(
                format("/sys/devices/system/cpu/cpu%d/cpufreq/scaling_cur_freq", *cpu));
            if (!temperature || !frequency) {
              QZ_LOG_ERROR("cpu%d temp node open error!", *cpu);
              return answer::error(out, request, FT_RC_FAILED);
            }
            return answer::ok(
                out, request,
                format("%ld,%ld", (*temperature + 500) / 1000, (*frequency + 500) / 1000));
          }),
      row("ram_info",
          [](TsGet&, std::string_view request, std::string_view, ft_frame_stream& out) {
            struct sysinfo info {};
            if (::sysinfo(&info) != 0) return answer::error(out, request, FT_RC_FAILED);
            const auto unit = static_cast<unsigned long long>(info.mem_unit);
            return answer::ok(
                out, request,
                format("%lld,%lld", static_cast<long long>(info.totalram * unit >> 10),
                       static_cast<long long>(info.freeram * unit >> 10)));
          }),
      row("mfg_ver",
          [](TsGet&, std::string_view request, std::string_view, ft_frame_stream& out) {
            return answer::ok(out, request,
                              read_key_value(kMfgVersion, "mfg_version:").value_or("na"));
          }),
      row("mcu_status", from_system_info([](const SlamCache& cache) {
            QZ_LOG_INFO("mcu1_sw:%08x, mcu2_sw:%08x", cache.mcu1_sw, cache.mcu2_sw);
            return format("%d,%d", cache.mcu1_sw != 0, cache.mcu2_sw != 0);
          })),
      row("imu_status",
          [cache_of](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
            if (!ts.link_up()) return answer::error(out, request, FT_RC_TIMEOUT);
            return answer::ok(out, request,
                              (cache_of(ts).sensors_health & kImuHealthBit) != 0 ? "1" : "0");
          }),
      row("mcu_sw_ver", from_system_info([](const SlamCache& cache) {
            QZ_LOG_INFO("mcu1_sw:%08x, mcu2_sw:%08x", cache.mcu1_sw, cache.mcu2_sw);
            return mcu_version(cache.mcu1_sw) + "," + mcu_version(cache.mcu2_sw);
          })),
      row("mcu_boot_ver", [](TsGet&, std::string_view request, std::string_view,
                             ft_frame_stream& out) { return answer::ok(out, request, "na,na"); }),
      row("error_code",
          [cache_of](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
            if (!ts.link_up()) return answer::error(out, request, FT_RC_TIMEOUT);
            std::string codes;
            for (const std::uint32_t code : cache_of(ts).error_code) codes += format(",%u", code);
            return answer::ok(out, request, std::string_view(codes).substr(1));
          }),
      ft_cmd_entry{"custom_web",
                   [ts](std::string_view request, std::string_view, ft_frame_stream& out) {
                     return answer::ok(out, request,
                                       format("%u", ts->slam_.slam_get_custom_web_value()));
                   }},
      row("sys_vol",
          [](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
            const PWR_NOTIFY_STRUCT power = ts.slam_.slam_get_pwr_info();
            return answer::ok(out, request,
                              format("%d,%d,%d", power.spare[0], power.spare[1], power.spare[2]));
          }),
      row("battery_status",
          [](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
            const PWR_NOTIFY_STRUCT power = ts.slam_.slam_get_pwr_info();
            if (power.battery_level == 0) return answer::ok(out, request, "na,na,na");
            return answer::ok(
                out, request,
                format("%d,%u,%d", power.battery_level, power.voltage, power.current));
          }),
      row("delay_shutdown", ux_timer(FtUxCommand::kGetShutdownTimer)),
      row("delay_prj_stop", ux_timer(FtUxCommand::kGetProjectStopTimer)),
      row("slipring_work_time", from_system_info([](const SlamCache& cache) {
            return format("%u", cache.slipring_work_time);
          })),
      row("slipring_life", from_system_info([](const SlamCache& cache) {
            return format("%u", cache.slipring_life);
          })),
      row("nav_sys_model", from_system_info([](const SlamCache& cache) {
            return format("%u", cache.nav_sys_model);
          })),
      row("gnss_model", from_system_info([](const SlamCache& cache) { return cache.gnss_model; })),
      row("imu_model",
          [cache_of](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
            return answer::ok(out, request, format("%u", cache_of(ts).imu_model));
          }),
      row("device_id",
          [](TsGet&, std::string_view request, std::string_view, ft_frame_stream& out) {
            std::uint32_t number = 0;
            if (safe_get_device_no(number) != kOk) return answer::error(out, request, FT_RC_FAILED);
            return answer::ok(out, request, format("%u", number));
          }),
      row("sig_count", [](TsGet&, std::string_view request, std::string_view,
                          ft_frame_stream& out) { return answer::ok(out, request, "1"); }),
      row("sig_info",
          [](TsGet& ts, std::string_view request, std::string_view param, ft_frame_stream& out) {
            std::filesystem::path path;
            std::string digest;
            std::string algorithm;
            std::uint32_t number = 0;
            const int index = leading_number<int>(param).value_or(-1);
            if (SlamLink::slam_get_sig_file_path_by_index(index, path) != kOk ||
                safe_get_file_hash(path, digest) != kOk ||
                ts.slam_.slam_get_algorithm_type(algorithm) != kOk ||
                safe_get_device_no(number) != kOk) {
              return answer::error(out, request, FT_RC_FAILED);
            }
            algorithm.resize(std::min(algorithm.size(), kAlgorithmChars));
            const std::string info = format("%s,%s,%u", algorithm.c_str(), digest.c_str(), number);
            QZ_LOG_INFO("sig info:%s", info.c_str());
            return answer::ok(out, request, info);
          }),
      row("algorithm_type",
          [](TsGet& ts, std::string_view request, std::string_view, ft_frame_stream& out) {
            std::string algorithm;
            if (ts.slam_.slam_get_algorithm_type(algorithm) != kOk) {
              return answer::error(out, request, FT_RC_FAILED);
            }
            return answer::ok(out, request, algorithm);
          }),
      row("calibration_file_exist",
          [](TsGet&, std::string_view request, std::string_view, ft_frame_stream& out) {
            const auto present = [](const char* path) { return ::access(path, F_OK) == 0 ? 1 : 0; };
            return answer::ok(
                out, request,
                format("%u,%u", present(kCalibrationFiles[0]), present(kCalibrationFiles[1])));
          }),
      row("tfcard_type",
          [](TsGet&, std::string_view request, std::string_view, ft_frame_stream& out) {
            return answer::ok(out, request, read_tfcard_type());
          }),
  };
  return table;
}

}  // namespace qz::ftest
