#include "services/qz_core/ftest/ft_slam.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/protocol/mavlink_dialect.h"
#include "framework/util/clock.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "framework/util/thread.h"
#include "messages/app_link.h"
#include "messages/events.h"
#include "messages/status.h"

namespace qz::ftest {
namespace {

constexpr const char* kLocalHost = "127.0.0.1";
constexpr const char* kSpeedTestFile = "/tfcard/speedtest.bin";

constexpr auto kMonitorPeriod = std::chrono::milliseconds(100);
constexpr auto kReconnectPause = std::chrono::seconds(2);
constexpr auto kIdlePause = std::chrono::milliseconds(50);
constexpr auto kErrorPause = std::chrono::milliseconds(10);
constexpr std::uint64_t kLinkSilenceMs = 3000;
constexpr std::uint64_t kHeartbeatPeriodMs = 1000;
constexpr std::uint64_t kLastingReadErrorMs = 1000;
constexpr std::size_t kReadChunk = 1024;

constexpr std::uint8_t kFactoryClientType = 255;
constexpr const char* kSessionId = "factroy tool";

constexpr std::uint32_t kMaxBlockMib = 512;
constexpr std::uint64_t kMaxTotalMib = 10240;
constexpr std::uint32_t kFillWord = 0x55AA55AA;
constexpr std::uint64_t kMib = 1048576;

std::string version_text(std::uint32_t word) {
  const auto b = std::bit_cast<std::array<std::uint8_t, 4>>(word);
  return b[3] != 0 ? format("%d.%d.%d.%d", b[0], b[1], b[2], b[3])
                   : format("%d.%d.%d", b[0], b[1], b[2]);
}

template <std::size_t N>
std::string field_text(const char (&field)[N]) {
  return std::string(text_of(field));
}

}  // namespace

// One TCP connection to the app link server; the descriptor closes with the last holder.
struct SlamLink::Connection {
  TcpClient client;
  std::mutex send_mutex;
};

struct SlamLink::SpeedTest {
  std::atomic<std::uint8_t> busy{0};
  std::atomic<std::uint8_t> cancel{0};
  std::atomic<SpeedTestStatus> status{SpeedTestStatus::kUnstarted};
  std::atomic<double> percent{0};
  std::atomic<double> speed{0};
  std::jthread worker;
};

SlamLink::SlamLink(SftpView& sftp)
    : sftp_(sftp),
      channel_{.dialect = mavlink_message_crcs, .system_id = 0, .component_id = 1},
      decoder_(MavlinkFormat{mavlink_message_crcs}),
      speed_test_(std::make_unique<SpeedTest>()) {}

SlamLink::~SlamLink() {
  monitor_ = {};
  slam_net_close();
  receiver_ = {};
}

int SlamLink::slam_init() {
  const Result opened = cfg_json_init(device_info_, kDeviceInfoPath, kDeviceInfoSection);
  device_info_open_ = opened == kOk;
  if (!device_info_open_) {
    cfg_json_deinit(device_info_);
    QZ_LOG_ERROR("slam_config_init error");
  }
  monitor_ = start_thread("slam_monitor",
                          [this](const std::stop_token& stop) { slam_monitor_task(stop); });
  receiver_ = start_thread("slam_net_recv",
                           [this](const std::stop_token& stop) { slam_net_recv_task(stop); });
  return 0;
}

SlamCache SlamLink::cache() const {
  const std::lock_guard lock(cache_mutex_);
  return cache_;
}

PWR_NOTIFY_STRUCT SlamLink::slam_get_pwr_info() const {
  const std::lock_guard lock(cache_mutex_);
  return pwr_;
}

void SlamLink::expect(AckType type) {
  data_.ack_type.store(type, std::memory_order_relaxed);
  data_.ack_wait.store(1, std::memory_order_release);
}

bool SlamLink::waiting_for(AckType type) const {
  return data_.ack_wait.load(std::memory_order_acquire) != 0 &&
         data_.ack_type.load(std::memory_order_relaxed) == type;
}

void SlamLink::release(std::int32_t result) {
  data_.ack_result.store(result, std::memory_order_relaxed);
  release();
}

void SlamLink::release() { data_.ack_wait.store(0, std::memory_order_release); }

// Factory mode

void SlamLink::begin_factory_mode() {
  const std::lock_guard lock(mode_mutex_);
  data_.factory_mode.store(1, std::memory_order_release);
}

bool SlamLink::enter_factory_mode_done() {
  const std::lock_guard lock(mode_mutex_);
  if (data_.factory_mode.load(std::memory_order_acquire) == 0) return false;
  sftp_.sftp_dir_lock(false);
  slam_msg_factory_set(true);
  told_ = true;
  return true;
}

void SlamLink::leave_factory_mode() {
  const std::lock_guard lock(mode_mutex_);
  data_.factory_mode.store(0, std::memory_order_release);
  if (!sftp_.locked()) sftp_.sftp_dir_lock(true);
  if (told_) {
    slam_msg_factory_set(false);
    told_ = false;
  }
}

// The link

std::shared_ptr<SlamLink::Connection> SlamLink::connection() const {
  const std::lock_guard lock(link_mutex_);
  return connection_;
}

bool SlamLink::slam_net_connect() {
  auto fresh = std::make_shared<Connection>();
  if (tcp_client_open(kLocalHost, kAppLinkPort, fresh->client) != kOk) {
    QZ_LOG_ERROR("tcp client open failed!");
    return false;
  }
  QZ_LOG_INFO("tcp client open success, server ip: %s, port: %d", kLocalHost, kAppLinkPort);
  {
    const std::lock_guard lock(link_mutex_);
    connection_ = std::move(fresh);
  }
  connected_.store(1, std::memory_order_release);
  return true;
}

void SlamLink::slam_net_close() {
  std::shared_ptr<Connection> old;
  {
    const std::lock_guard lock(link_mutex_);
    old = std::exchange(connection_, nullptr);
  }
  if (old) {
    tcp_client_close(old->client);
    QZ_LOG_INFO("slam_net_close");
  }
  connected_.store(0, std::memory_order_release);
  if (data_.link_up.exchange(0) != 0) QZ_LOG_INFO("mavlink connection disconnected");
}

void SlamLink::slam_monitor_task(const std::stop_token& stop) {
  QZ_LOG_INFO("slam_monitor_task running...");
  while (sleep_unless_stopped(stop, kMonitorPeriod)) {
    const bool factory = data_.factory_mode.load(std::memory_order_acquire) != 0;
    const bool connected = connected_.load(std::memory_order_acquire) != 0;
    if (factory && !connected) {
      if (!slam_net_connect()) {
        sleep_unless_stopped(stop, kReconnectPause);
        continue;
      }
      QZ_LOG_INFO("reset systemStatus");
      data_.sys_status.store(kSysStatusUnknown, std::memory_order_relaxed);
    }
    if (!factory && connected) slam_net_close();

    const std::uint64_t now = get_local_time_ms();
    if (data_.link_up.load() != 0 && now - last_status_ms_.load() > kLinkSilenceMs) {
      data_.link_up.store(0);
      QZ_LOG_INFO("mavlink connection disconnected");
    }
    if (factory && data_.link_up.load() != 0 && now - last_heartbeat_ms_ > kHeartbeatPeriodMs) {
      slam_heart_beat heartbeat{};
      heartbeat.clientType = kFactoryClientType;
      set_text(heartbeat.sessionId, kSessionId);
      if (send(heartbeat, "slam_mavlink_send_heart_beat send error") == 0) {
        last_heartbeat_ms_ = now;
      }
    }
  }
}

void SlamLink::slam_net_recv_task(const std::stop_token& stop) {
  QZ_LOG_INFO("slam_net_recv_task running...");
  std::array<std::uint8_t, kReadChunk> buffer{};
  std::optional<std::uint64_t> failing_since;
  while (!stop.stop_requested()) {
    const std::shared_ptr<Connection> link = connection();
    if (!link) {
      failing_since.reset();
      sleep_unless_stopped(stop, kIdlePause);
      continue;
    }
    const std::optional<std::size_t> got = tcp_client_read(link->client, buffer);
    if (!got) {
      QZ_LOG_ERROR("client net read fault");
      const std::uint64_t now = get_local_time_ms();
      if (!failing_since) failing_since = now;
      if (now - *failing_since >= kLastingReadErrorMs) {
        slam_net_close();
        failing_since.reset();
      }
      sleep_unless_stopped(stop, kErrorPause);
      continue;
    }
    failing_since.reset();
    if (*got == 0) {
      if (connection() == link) {
        slam_net_close();
        QZ_LOG_INFO("client net read error:net disconnect");
      }
      continue;
    }
    slam_parse_mavlink(ByteView(buffer).first(*got));
  }
}

int SlamLink::send_message(std::uint32_t id, ByteView payload, const char* error_text) {
  const std::shared_ptr<Connection> link = connection();
  Bytes frame;
  bool sent = false;
  if (link) {
    const std::lock_guard lock(link->send_mutex);
    sent = mavlink_finalize_message_chan(channel_, id, payload, frame) &&
           tcp_client_write(link->client, frame) == kOk;
  }
  if (!sent) QZ_LOG_ERROR("%s", error_text);
  return sent ? 0 : -1;
}

template <typename Message>
int SlamLink::send(const Message& message, const char* error_text) {
  const auto payload = pack_payload(message);
  return send_message(Message::kSpec.id, payload, error_text);
}

int SlamLink::slam_mavlink_project_ctrl(std::uint8_t cmd, std::uint8_t scene,
                                        std::string_view name) {
  slam_project_ctrl message{};
  message.cmd = static_cast<ProjectCommand>(cmd);
  message.sceneMode = scene;
  std::fill(std::begin(message.projectName), std::end(message.projectName), '\0');
  name.substr(0, sizeof message.projectName).copy(message.projectName, sizeof message.projectName);
  return send(message, "slam_mavlink_project_ctrl send error");
}

int SlamLink::slam_mavlink_msg_request(std::uint16_t id) {
  slam_msg_request message{};
  message.msgId = id;
  return send(message, format("slam_mavlink_msg_request #%d send error", id).c_str());
}

int SlamLink::slam_mavlink_msg_request_reboot() {
  return send(slam_request_reboot{}, "slam_mavlink_msg_request_reboot send error");
}

int SlamLink::slam_mavlink_msg_request_shutdown() {
  return send(slam_request_shutdown{}, "slam_mavlink_msg_request_shutdown send error");
}

int SlamLink::slam_mavlink_set_host_utc_time(double seconds) {
  slam_set_host_utc_time message{};
  message.time = seconds;
  return send(message, "slam_mavlink_set_host_utc_time send error");
}

int SlamLink::slam_mavlink_msg_tfcard_empty() {
  return send(slam_tfcard_empty{}, "slam_mavlink_msg_tfcard_empty send error");
}

void SlamLink::slam_parse_mavlink(ByteView bytes) {
  decoder_.feed(bytes, [this](const MavlinkMessage& message) { dispatch(message); });
}

void SlamLink::dispatch(const MavlinkMessage& message) {
  const ByteView payload = message.payload();
  switch (message.id) {
    case slam_system_status::kSpec.id: {
      last_status_ms_.store(get_local_time_ms());
      if (data_.link_up.load() == 0) {
        QZ_LOG_INFO("mavlink connected");
        data_.link_up.store(1);
      }
      const auto status = decode_payload<slam_system_status>(payload);
      {
        const std::lock_guard lock(cache_mutex_);
        cache_.sensors_health = status.sensorHealth;
      }
      std::uint8_t value = static_cast<std::uint8_t>(status.sysStatus);
      if (value > kSysStatusUnknown) {
        QZ_LOG_WARN("sysStatus value:%d error", value);
        value = kSysStatusUnknown;
      }
      const std::uint8_t old = data_.sys_status.exchange(value);
      if (old != value) {
        QZ_LOG_INFO("systemStatus: %s -> %s", g_strSysStatus[std::min(old, kSysStatusUnknown)],
                    g_strSysStatus[value]);
      }
      return;
    }
    case slam_system_info::kSpec.id: {
      if (!waiting_for(kAckSystemInfo)) return;
      const auto info = decode_payload<slam_system_info>(payload);
      {
        const std::lock_guard lock(cache_mutex_);
        cache_.sn = field_text(info.sn);
        cache_.pn = field_text(info.pn);
        cache_.gnss_sw = field_text(info.gnssFwVersion);
        cache_.mcu1_sw = info.mcuFwVersion;
        cache_.mcu2_sw = info.motorFwVersion;
        cache_.model = info.devTypeEnum;
        cache_.slipring_work_time = info.slipRingWorkTime;
        cache_.slipring_life = info.slipRingLife;
        cache_.nav_sys_model = info.navSysModel;
        cache_.gnss_model = field_text(info.gnssModel);
        cache_.sw_ver = version_text(info.mpuFwVersion);
      }
      release();
      return;
    }
    case slam_project_ctrl::kSpec.id: {
      const auto answer = decode_payload<slam_project_ctrl>(payload);
      if (answer.ackFlag != 1) {
        QZ_LOG_WARN("project_ctrl ack_flag error");
        return;
      }
      if (waiting_for(kAckProjectCtrl)) release(static_cast<std::int32_t>(answer.result));
      return;
    }
    case slam_storage_info::kSpec.id: {
      if (!waiting_for(kAckStorage)) return;
      const auto storage = decode_payload<slam_storage_info>(payload);
      const auto whole = [](float mib) {
        return mib > 0 ? static_cast<std::uint32_t>(std::min<double>(mib, 4294967295.0)) : 0U;
      };
      {
        const std::lock_guard lock(cache_mutex_);
        cache_.tf_total = whole(storage.tfTotal);
        cache_.tf_used = whole(storage.tfUsed);
        cache_.tf_free = whole(storage.tfFree);
      }
      release();
      return;
    }
    case slam_tfcard_empty::kSpec.id: {
      const auto answer = decode_payload<slam_tfcard_empty>(payload);
      if (answer.ackFlag == 1 && waiting_for(kAckTfcardEmpty)) release(answer.result);
      return;
    }
    case slam_request_reboot::kSpec.id:
    case slam_request_shutdown::kSpec.id: {
      const bool reboot = message.id == slam_request_reboot::kSpec.id;
      const auto answer = decode_payload<slam_request_reboot>(payload);
      if (answer.ackFlag != 1) {
        QZ_LOG_WARN(reboot ? "request_reboot ack type error" : "request_shutdown ack type error");
        return;
      }
      if (waiting_for(reboot ? kAckReboot : kAckShutdown)) release(answer.result);
      return;
    }
    case slam_upload_event::kSpec.id: {
      const auto event = decode_payload<slam_upload_event>(payload);
      if ((event.flags & APP_EVENT_SECOND_CLIENT) == 0) return;
      QZ_LOG_INFO("mavlink port busy");
      if (data_.factory_mode.load() != 0) {
        QZ_LOG_INFO("factory mode open fault");
        leave_factory_mode();
      }
      return;
    }
    case slam_error_code::kSpec.id: {
      const auto codes = decode_payload<slam_error_code>(payload);
      if (codes.count != 0) QZ_LOG_INFO("error num:%u", codes.count);
      const std::lock_guard lock(cache_mutex_);
      for (std::size_t i = 0; i < cache_.error_code.size(); ++i) {
        cache_.error_code[i] = codes.codes[i];
        if (codes.codes[i] != 0) QZ_LOG_INFO("error code:%u", codes.codes[i]);
      }
      return;
    }
    case slam_set_host_utc_time::kSpec.id: {
      const auto answer = decode_payload<slam_set_host_utc_time>(payload);
      if (answer.ackFlag != 1) {
        QZ_LOG_WARN("set_host_utc_time ack type error");
        return;
      }
      if (waiting_for(kAckHostTime)) release(answer.result);
      return;
    }
    default:
      return;
  }
}

// The TF-card test

Result SlamLink::slam_tfcard_speed_test_start(std::uint32_t block_mib, std::uint32_t count) {
  if (block_mib < 1 || block_mib > kMaxBlockMib || count < 1 ||
      static_cast<std::uint64_t>(block_mib) * count > kMaxTotalMib) {
    return kErrBadArgument;
  }
  SpeedTest& test = *speed_test_;
  std::uint8_t idle = 0;
  if (!test.busy.compare_exchange_strong(idle, 1)) return kErrBusy;
  test.status = SpeedTestStatus::kRunning;
  test.speed = 0;
  test.percent = 0;
  test.cancel = 0;
  test.worker = {};  // the last test's thread has ended: busy was clear
  test.worker = start_thread("tfcard_speed", [this, block_mib, count](const std::stop_token&) {
    slam_tcard_speed_test_task(block_mib * kMib, count);
  });
  return kOk;
}

void SlamLink::slam_tcard_speed_test_task(std::uint64_t block_size, std::uint32_t count) {
  SpeedTest& test = *speed_test_;
  QZ_LOG_INFO("slam_tcard_speed_test_task running...");
  const auto finish = [&](SpeedTestStatus status) {
    test.status = status;
    test.busy = 0;
  };
  const UniqueFd file = open_file(kSpeedTestFile, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file) {
    QZ_LOG_ERROR("Error opening test file");
    return finish(SpeedTestStatus::kFailed);
  }
  std::vector<std::uint32_t> block;
  try {
    block.assign(block_size / sizeof(std::uint32_t), kFillWord);
  } catch (const std::bad_alloc&) {
    QZ_LOG_ERROR("Error: failed to allocate %u MB buffer.\n",
                 static_cast<unsigned>(block_size / kMib));
    return finish(SpeedTestStatus::kFailed);
  }
  const ByteView bytes(reinterpret_cast<const std::uint8_t*>(block.data()), block_size);
  const std::uint64_t start = get_local_time_ms();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (test.cancel.load() != 0) {
      QZ_LOG_INFO("Write test canceled");
      return finish(SpeedTestStatus::kCancelled);
    }
    if (!write_all(file.get(), bytes)) {
      QZ_LOG_ERROR("Error: write failed at iteration %u.\n", i + 1);
      return finish(SpeedTestStatus::kFailed);
    }
    ::fdatasync(file.get());
    test.percent = (i + 1) * 100.0 / count;
    QZ_LOG_INFO("Write percent:%.3f", test.percent.load());
  }
  const double seconds = std::max<std::uint64_t>(get_local_time_ms() - start, 1) * 0.001;
  const double total_mib = static_cast<double>(block_size) * count / kMib;
  test.speed = total_mib / seconds;
  QZ_LOG_INFO("Write completed.");
  QZ_LOG_INFO("Total written: %.2f MB", total_mib);
  QZ_LOG_INFO("Elapsed time: %.3f seconds", seconds);
  QZ_LOG_INFO("Average speed: %.2f MB/s", test.speed.load());
  std::error_code error;
  std::filesystem::remove(kSpeedTestFile, error);
  QZ_LOG_INFO("tfcard speed test exit");
  finish(SpeedTestStatus::kPassed);
}

void SlamLink::slam_tfcard_speed_test_cancel() {
  if (speed_test_->busy.load() == 0) return;
  speed_test_->cancel = 1;
  QZ_LOG_INFO("slam_tfcard_speed_test_cancel");
}

SpeedTestReport SlamLink::slam_tfcard_speed_test_get_status() const {
  const SpeedTest& test = *speed_test_;
  const SpeedTestStatus status = test.status.load();
  if (status == SpeedTestStatus::kPassed) return {status, test.speed.load(), 100};
  return {status, 0, test.percent.load()};
}

}  // namespace qz::ftest
