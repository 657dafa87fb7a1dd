/*
 * Powers the lidar up and questions it until its answers match the wanted settings. Dialogue::run
 * asks in a fixed order, and until_accepted gives each answer to an accept method, which takes it
 * or sends a correction and has the question repeated. A setting thus counts as made only when the
 * lidar itself reports it. Connecting and asking have no overall limit, so laser_config_init
 * blocks until the lidar cooperates. What is learnt gathers in known_ and is passed on through
 * on_progress.
 */
#include "services/qz_slam/lidar/lidar_setup.h"

#include <thread>

#include "framework/hal/gpio/gpio.h"
#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/process.h"
#include "platform/lidar_command/command_connection.h"
#include "services/qz_slam/files.h"

namespace qz::laser {
namespace {

using namespace std::chrono_literals;
using lidar::Command;
using std::this_thread::sleep_for;

constexpr auto kBootTime = 15s;
constexpr auto kRetryDelay = 1s;
constexpr auto kCommandTime = 100ms;
constexpr int kAttemptsBeforeError = 10;
constexpr int kVersionRetries = 3;

constexpr std::uint32_t kBroadcast = 0xffffffff;
constexpr std::uint16_t kSpinRateRpm = 600;
constexpr std::uint8_t kClockSourceGnss = 0;
constexpr std::uint8_t kStrongestReturn = 1;
constexpr std::uint8_t kFirstAndStrongestReturn = 5;
constexpr std::uint8_t kDualReturnInReports = 2;

// Broadcast, to the ports 2368 and 10110.
constexpr std::uint8_t kDestination[] = {0xff, 0xff, 0xff, 0xff, 0x09, 0x40, 0x27, 0x7e};
// High byte first: 600 is 0x0258, so the payload is 0x02, 0x58.
constexpr std::uint8_t kSpinRate[] = {kSpinRateRpm >> 8, kSpinRateRpm & 0xff};
constexpr std::uint8_t kSynchronisedAtAngleZero[] = {1, 0, 0};
constexpr std::uint8_t kOn[] = {1};
constexpr std::uint8_t kGetThreshold[] = {0x00, 0x00, 0x01, 0x22};
constexpr std::uint8_t kClearThreshold[] = {0x00, 0x00, 0x01, 0x21, 0, 0};

// A failure is only logged; the dialogue is attempted regardless.
void set_netmask(const char* mask) {
  if (!run_program({"ifconfig", lidar::kInterface, "netmask", mask, "up"}).ok()) {
    QZ_LOG_WARN("cannot set the netmask %s", mask);
  }
}

// Blocks for the 15 s that the lidar is given to boot, even if it was already on.
void power_up() {
  set_lidar_power(true);
  sleep_for(kBootTime);
}

// The lidar takes its new address at its next start.
bool move_from_factory_address() {
  auto lidar = lidar::CommandConnection::open(lidar::kInterface, lidar::kFactoryAddress);
  if (!lidar) return false;
  QZ_LOG_INFO("激光默认IP: 192.168.1.201");
  lidar->send(Command::kSetNetwork, lidar::kWorkingNetwork);
  // Leaves time between the command and the loss of power. With the pause before power returns and
  // the boot time, the move takes at least 1 + 1 + 15 = 17 s.
  sleep_for(kRetryDelay);
  set_lidar_power(false);
  sleep_for(kRetryDelay);
  power_up();
  return true;
}

class Dialogue {
 public:
  explicit Dialogue(const LidarSetup& setup) : setup_(setup) {}

  void run() {
    connect();
    read_information();
    until_accepted(Command::kGetConfiguration, {}, "配置信息", &Dialogue::accept_configuration);
    note_configuration();
    until_accepted(Command::kGetBlockageDetection, {}, "脏污检测", &Dialogue::accept_blockage);
    QZ_LOG_INFO("脏污检测: 开启");
    until_accepted(Command::kExtended, kGetThreshold, "当前阈值", &Dialogue::accept_threshold);
    QZ_LOG_INFO("当前阈值正常");
    until_accepted(Command::kGetAngleCorrection, {}, "CSV文件", &Dialogue::accept_angles);
  }

 private:
  enum class Verdict { kAccepted, kAskAgain, kNoAnswer };
  using enum Verdict;

  void connect() {
    // The count starts anew with each connect. From the tenth failure on, on_unreachable is called
    // at every further one, while the attempts continue. A successful move from the factory
    // address is no failure and is followed by a new attempt without delay.
    for (int failures = 0;;) {
      lidar_ = lidar::CommandConnection::open(lidar::kInterface, lidar::kWorkingAddress);
      if (lidar_) break;
      if (move_from_factory_address()) continue;
      QZ_LOG_WARN("#state-conn# 激光未连接，等待重连");
      if (++failures >= kAttemptsBeforeError) {
        QZ_LOG_ERROR("#state-conn# 激光超过60秒未连接");
        setup_.on_unreachable();
      }
      sleep_for(kRetryDelay);
    }
    QZ_LOG_INFO("激光IP: 192.168.0.128");
    set_text(known_.src_ip, lidar::kWorkingAddress);
    setup_.on_progress(known_);
  }

  void until_accepted(Command query, ByteView payload, const char* subject,
                      Verdict (Dialogue::*judge)(ByteView)) {
    // A missing answer is passed on as empty bytes, which each judge reports as kNoAnswer because
    // the length is wrong. An answer of another unexpected length therefore counts as a timeout
    // too.
    while (true) {
      const Verdict verdict = (this->*judge)(lidar_->query(query, payload).value_or(Bytes{}));
      if (verdict == kAccepted) return;
      if (verdict == kNoAnswer) QZ_LOG_WARN("获取%s超时", subject);
      sleep_for(kRetryDelay);
      // After a reconnection only the current question is repeated; steps already accepted are not
      // run again.
      if (lidar_->broken()) connect();
      QZ_LOG_INFO("重新获取%s", subject);
    }
  }

  // Always yields kAskAgain, so the next answer shows whether the correction took effect.
  Verdict correct(Command command, ByteView payload) {
    lidar_->send(command, payload);
    sleep_for(kCommandTime);
    return kAskAgain;
  }

  void read_information() {
    until_accepted(Command::kGetInformation, {}, "激光信息", &Dialogue::accept_information);
    QZ_LOG_INFO("controller version: %s, sensor version: %s",
                information_.controller_version.c_str(), information_.sensor_version.c_str());
  }

  Verdict accept_information(ByteView answer) {
    if (answer.size() != lidar::Information::kBytes) return kNoAnswer;
    information_ = lidar::Information::decode(answer);
    set_text(known_.device_sn, information_.serial_number);
    set_text(known_.sw_ver, information_.software_version);
    set_text(known_.hw_ver, information_.hardware_version);
    setup_.on_progress(known_);
    QZ_LOG_INFO("laser sn: %s, software version: %s, hardware version: %s", known_.device_sn,
                known_.sw_ver, known_.hw_ver);
    const bool complete =
        !information_.sensor_version.empty() && information_.sensor_version != "0";
    // A missing sensor version does not hold up the start-up for ever: three answers without it
    // are asked for again, with the count going from 0 to 3, and the fourth is accepted as it is.
    if (complete || version_retries_ == kVersionRetries) return kAccepted;
    QZ_LOG_WARN("未获取到激光传感器软件版本号，重试: %d/3", ++version_retries_);
    return kAskAgain;
  }

  Verdict accept_configuration(ByteView answer) {
    if (answer.size() != lidar::Configuration::kBytes) return kNoAnswer;
    const auto found = lidar::Configuration::decode(answer);
    const std::uint8_t mode = setup_.single_return ? kStrongestReturn : kFirstAndStrongestReturn;
    // All settings are compared in one pass and each wrong one is corrected at once. A single
    // correction is enough to turn the verdict into kAskAgain, and a later match does not turn it
    // back.
    Verdict verdict = kAccepted;
    if (const std::uint32_t ip = found.destination; ip != kBroadcast) {
      QZ_LOG_WARN("目标IP错误: destination_ip = %u.%u.%u.%u", ip >> 24, ip >> 16 & 0xff,
                  ip >> 8 & 0xff, ip & 0xff);
      verdict = correct(Command::kSetDestination, kDestination);
    }
    if (found.spin_rate_rpm != kSpinRateRpm) {
      QZ_LOG_WARN("激光转速错误: spin_rate = %d", found.spin_rate_rpm);
      verdict = correct(Command::kSetSpinRate, kSpinRate);
    }
    if (found.sync_enabled != 1 || found.sync_angle != 0) {
      QZ_LOG_WARN("同步角度错误: sync_enable = %d, sync_angle = %d", found.sync_enabled,
                  found.sync_angle);
      verdict = correct(Command::kSetSynchronisation, kSynchronisedAtAngleZero);
    }
    if (found.clock_source != kClockSourceGnss) {
      QZ_LOG_WARN("时钟源错误: clock_source = %d", found.clock_source);
      verdict = correct(Command::kSetClockSource, {&kClockSourceGnss, 1});
    }
    if (found.return_mode != mode) {
      QZ_LOG_WARN("回波模式错误: return_mode = %d", found.return_mode);
      verdict = correct(Command::kSetReturnMode, {&mode, 1});
    }
    return verdict;
  }

  // May print and report the wanted values instead of the decoded ones, because
  // accept_configuration has let only an exact match through.
  void note_configuration() {
    for (const char* line :
         {"目标IP: 255.255.255.255", "激光转速: 600rpm", "同步角度: 0", "时钟源: GNSS",
          setup_.single_return ? "回波模式: 最强回波" : "回波模式: 第一+最强回波"}) {
      QZ_LOG_INFO("%s", line);
    }
    set_text(known_.dst_ip, "255.255.255.255");
    known_.rpm = kSpinRateRpm;
    // Reports use a code of their own for dual return: 2, where the lidar's own setting is 5.
    known_.return_mode = setup_.single_return ? kStrongestReturn : kDualReturnInReports;
    setup_.on_progress(known_);
  }

  Verdict accept_blockage(ByteView answer) {
    if (answer.size() != std::size(kOn)) return kNoAnswer;
    if (answer[0] != kOn[0]) {
      QZ_LOG_WARN("脏污检测错误: blockage_detection = %d", answer[0]);
      return correct(Command::kSetBlockageDetection, kOn);
    }
    QZ_LOG_INFO("获取脏污检测成功");
    return kAccepted;
  }

  Verdict accept_threshold(ByteView answer) {
    if (answer.size() != std::size(kClearThreshold)) return kNoAnswer;
    // The expected answer has six bytes, and the threshold is the two after the first four.
    // Anything but 0, 0 is cleared and read again.
    const ByteView threshold = answer.subspan(std::size(kGetThreshold));
    if (threshold[0] == 0 && threshold[1] == 0) return kAccepted;
    QZ_LOG_WARN("当前阈值异常: current_threshold = %d, %d", threshold[0], threshold[1]);
    return correct(Command::kExtended, kClearThreshold);
  }

  Verdict accept_angles(ByteView answer) {
    if (answer.empty()) return kNoAnswer;
    // Only an empty answer is asked for again. A failed write is logged, and the dialogue still
    // ends.
    if (replace_file(kAngleCorrectionPath, chars_of(answer))) {
      QZ_LOG_INFO("CSV文件创建成功");
      QZ_LOG_INFO("CSV文件关闭成功");
    } else {
      QZ_LOG_ERROR("CSV文件创建失败");
    }
    return kAccepted;
  }

  // Held by reference, so the setup must outlive the dialogue; laser_config_init runs it within a
  // single call.
  const LidarSetup& setup_;
  std::optional<lidar::CommandConnection> lidar_;
  lidar::Information information_;
  FT_LASER_CMD_ACK_STRUCT known_;
  int version_retries_ = 0;
};

}  // namespace

void laser_config_init(const LidarSetup& setup) {
  power_up();
  // Wide enough to reach the factory address too.
  set_netmask("255.255.0.0");
  Dialogue(setup).run();
  // Narrowed only after the dialogue, since any reconnection during it may have to try the factory
  // address again.
  set_netmask("255.255.255.0");
}

// A failure is logged but not returned, so callers go on as if the switch had worked.
void set_lidar_power(bool on) {
  if (hal_gpio_set(lidar::kPowerGpio, on) != kOk) {
    QZ_LOG_ERROR("cannot switch the lidar %s", on ? "on" : "off");
  }
}

}  // namespace qz::laser
