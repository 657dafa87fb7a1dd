#include "tools/qz_cli/commands.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/bus/shell.h"
#include "framework/log/log.h"
#include "framework/util/process.h"
#include "framework/util/text.h"
#include "tools/qz_cli/output.h"
#include "tools/qz_cli/pnt.h"

namespace qz::cli {
namespace {

using namespace std::chrono_literals;

constexpr int kGuest = 1, kRoot = 2;
constexpr std::pair<const char*, int> userAuth[] = {
    {"root", kRoot}, {"vorlix", kRoot}, {"guest", kGuest}};

constexpr const char* kAppWords[] = {"QZ_SYS_ID",   "QZ_CORE_ID",    "QZ_UX_ID",
                                     "QZ_SLAM_ID",  "QZ_CAMERA_ID",  "QZ_NAV_ID",
                                     "QZ_POWER_ID", "QZ_MONITOR_ID", "QZ_UPLOAD_ID"};
constexpr const char* kModuleWords[] = {
    "qz_core",  "qz_ux",      "qz_cli",  "qz_slam", "qz_camera", "qz_nav",   "qz_motor",
    "qz_power", "qz_monitor", "qz_gnss", "qz_imu",  "qz_htime",  "qz_tsync", "qz_upload"};
constexpr const char* kLevelWords[] = {"DEBUG", "INFO", "NOTICE", "WARN", "ERROR", "FATAL"};
constexpr int kLevelStep = 20;
constexpr const char* kStarWord[] = {"*"};
constexpr const char* kDefaultLogDestination = "/tfcard/zarpoLogs";

QzPlatformCliArgSpec integer(int minimum = 0, int maximum = 0) {
  return {.type = kCliArgInteger, .minimum = minimum, .maximum = maximum};
}

QzPlatformCliArgSpec real(float minimum, float maximum) {
  return {.type = kCliArgReal, .real_minimum = minimum, .real_maximum = maximum};
}

template <std::size_t kCount>
QzPlatformCliArgSpec word(const char* const (&words)[kCount]) {
  return {.type = kCliArgWord, .word_count = kCount, .words = words};
}

QzPlatformCliArgSpec any_text() { return {.type = kCliArgWord}; }

QzPlatformCliBinding binding(const char* name, const char* help, QzPlatformCliGroup group,
                             int min_user, std::initializer_list<QzPlatformCliArgSpec> args,
                             QzPlatformCliHandler handler) {
  QzPlatformCliBinding result{.name = name, .group = group, .minUserType = min_user};
  std::strncpy(result.help, help, kCliHelpBytes - 1);
  for (const QzPlatformCliArgSpec& spec : args) result.args[result.argCount++] = spec;
  result.handler = handler;
  return result;
}

// The application id of a word, 1 to 9; nothing for another word.
std::optional<int> app_id_of(const char* word) {
  for (int i = 0; i < static_cast<int>(std::size(kAppWords)); ++i) {
    if (std::strcmp(kAppWords[i], word) == 0) return i + 1;
  }
  return std::nullopt;
}

std::optional<int> level_of(const char* word) {
  for (int i = 0; i < static_cast<int>(std::size(kLevelWords)); ++i) {
    if (std::strcmp(kLevelWords[i], word) == 0) return (i + 1) * kLevelStep;
  }
  return std::nullopt;
}

void print_app_words() {
  cli_print("INVALID APP_ID! PLEASE SELECT FROM THE FOLLOWING:\n");
  for (const char* word : kAppWords) cli_print("\t%s\n", word);
}

void onHelp(QzPlatformCli* cli, int, char**) {
  if (cli->bindingCount == 0) {
    cli_print("Help is not available\r\n");
    return;
  }
  for (std::uint16_t i = 0; i < cli->bindingCount; ++i) {
    cli_print(" * %s\r\n\t\t%s\r\n", cli->bindings[i].name, cli->bindings[i].help);
  }
}

void Platform_Log_Level_Get(QzPlatformCli*, int, char** argv) {
  const auto app = app_id_of(argv[0]);
  if (!app) return print_app_words();
  const std::int32_t command = static_cast<std::int32_t>(ShellCommand::kLogLevelGet);
  std::uint8_t reply[1] = {0};
  requestRemote(*app, record_bytes(command), reply);
  const auto index = static_cast<std::uint8_t>(reply[0] / kLevelStep - 1);
  if (index < std::size(kLevelWords)) {
    cli_print("log level(%s)\n", kLevelWords[index]);
  } else {
    cli_print("log level UNKNOWN!\r\n");
  }
}

void Platform_Log_Level_Set(QzPlatformCli*, int, char** argv) {
  const auto app = app_id_of(argv[0]);
  if (!app) return print_app_words();
  const auto level = level_of(argv[2]);
  if (!level) {
    cli_print("log level must be the following:\r\n");
    for (const char* word : kLevelWords) cli_print("%s, ", word);
    cli_print("\r\n");
    return;
  }
  SH_Command_T record{.command = ShellCommand::kLogLevelSet,
                      .level = static_cast<std::uint8_t>(*level)};
  set_text(record.module, argv[1]);
  requestRemote(*app, record_bytes(record), {});
}

void Platform_Log_Pack(QzPlatformCli*, int, char** argv) {
  qz_platform_log_pack(argv[0], argv[1], argv[2], argv[3]);
}

void Platform_Sys_Exit(QzPlatformCli*, int, char**) {
  console().exit = true;
  cli_print("Exit ZarpoCli\r\n");
}

void Platform_Sys_User_Get(QzPlatformCli*, int, char**) {
  if (const auto name = qzPlatformGetUserName()) {
    cli_print("%s\r\n", name->c_str());
  } else {
    cli_print("Fail to get user info!\r\n");
  }
}

void Platform_Sys_Info_Get(QzPlatformCli*, int, char**) {
  SysInfo info;
  sys_info_get(info);
  cli_write(sys_info_text(info));
}

void Platform_Dev_Info_Get(QzPlatformCli*, int, char**) {
  cli_print("fw version:\r\n");
  const ProgramResult shown = run_program_for_output({"cat", "/sw/version.txt"});
  cli_write(shown.output);
  if (!shown.ok()) cli_print("get device info fail, unexpected error happends..\r\n");
}

void Platform_Sys_Get_Threads_Num(QzPlatformCli*, int, char** argv) {
  const auto app = app_id_of(argv[0]);
  if (!app) {
    cli_print("INVALID APP_ID!\n");
    return;
  }
  const std::int32_t command = static_cast<std::int32_t>(ShellCommand::kThreadCountGet);
  std::uint8_t reply[8] = {};
  requestRemote(*app, record_bytes(command), reply);
  cli_print("Threads Num:%llu\n", static_cast<unsigned long long>(load_le<std::uint64_t>(reply)));
}

void Platform_Sys_App_Status(QzPlatformCli*, int, char**) {
  NameProxy& proxy = console().proxy;
  if (!qz_platform_sal_ns_get_last_app_id(proxy)) {
    cli_print("Unable to get number of apps from Name Server\n");
    return;
  }
  std::array<std::optional<AppData>, App_Names.size()> apps;
  for (int id = 0; id < static_cast<int>(apps.size()); ++id) {
    apps[id] = qz_platform_sal_ns_get_app_data(proxy, id);
    if (!apps[id]) cli_print("Could not get app data from Name Server for app %d\n", id);
  }
  cli_print("#\t App Name\n---- --------\n");
  for (int id = QZ_SYS_ID; id < static_cast<int>(apps.size()); ++id) {
    const std::string name = apps[id] && apps[id]->name[0] ? std::string(text_of(apps[id]->name))
                                                           : std::string(App_Names[id]);
    if (apps[id] && apps[id]->running) {
      cli_print("\nApplication %s [App_id=%d]\n", name.c_str(), id);
    } else {
      cli_print("\nApplication %s (%d) is not running.\n", name.c_str(), id);
    }
  }
}

void Platform_Sys_Wifi_Start(QzPlatformCli*, int, char**) {
  for (const char* module : {"/lib/modules/bcmdhd.ko", "/lib/modules/cfg80211_bcm.ko",
                             "/lib/modules/mac80211_bcm.ko", "/lib/modules/wlan_q3972.ko"}) {
    run_program({"insmod", module});
  }
  std::this_thread::sleep_for(100ms);
  run_program({"ifconfig", "wlan0", "192.168.1.1", "up"});
  std::this_thread::sleep_for(100ms);
  start_program({"hostapd", "-B", "/etc/hostapd.conf"});
  start_program({"udhcpd", "/etc/udhcpd/udhcpd_wlan0.conf"});
  start_program({"/data/sbin/gocsdk"});
}

void Platform_Sys_Wifi_Stop(QzPlatformCli*, int, char**) {
  run_program({"ifconfig", "wlan0", "down"});
  for (const char* name : {"hostapd", "gocsdk", "udhcpd"}) qz_platform_kill_pid_by_name(name);
  std::this_thread::sleep_for(100ms);
}

void Platform_Gnss_Angle_Get(QzPlatformCli*, int, char**) {
  const std::int32_t command = static_cast<std::int32_t>(ShellCommand::kGnssAngleGet);
  std::uint8_t reply[1] = {0};
  requestRemote(QZ_CORE_ID, record_bytes(command), reply);
  cli_print("angle(%d)\n", reply[0]);
}

void Platform_Gnss_Angle_Set(QzPlatformCli*, int, char** argv) {
  int angle = 0;
  qz_atoi(argv[0], &angle);
  Bytes record;
  LittleEndianWriter(record)
      .write<std::int32_t>(static_cast<std::int32_t>(ShellCommand::kGnssAngleSet))
      .write<std::uint8_t>(static_cast<std::uint8_t>(angle))
      .zeros(3);
  requestRemote(QZ_CORE_ID, record, {});
}

const std::vector<QzPlatformCliBinding>& builtin_bindings() {
  static const std::vector<QzPlatformCliBinding> table = [] {
    const QzPlatformCliArgSpec partition = integer(0, 5);
    const QzPlatformCliArgSpec byte_count = integer(0, 200);
    std::vector<QzPlatformCliBinding> rows = {
        binding("help", "Print list of commands", kCliGroupSystem, kGuest, {}, onHelp),
        binding("pnt config get", "pnt config get", kCliGroupTraceMemory, kGuest, {},
                Platform_Pnt_Config_Get),
        binding("pnt config set",
                "pnt config set [0] [size0_in_byte] [1] [size1_in_byte] [2] [size2_in_byte][3] "
                "[size3_in_byte] [4] [size4_in_byte] [5] [size5_in_byte]",
                kCliGroupTraceMemory, kGuest, {}, Platform_Pnt_Config_Set),
        binding("pnt mem query", "pnt mem query [partition]", kCliGroupTraceMemory, kGuest,
                {{.type = kCliArgIntegerOrWord,
                  .minimum = 0,
                  .maximum = 5,
                  .word_count = 1,
                  .words = kStarWord}},
                Platform_Pnt_Mem_Query),
        binding("pnt mem read", "pnt mem read [partition] [bytes]", kCliGroupTraceMemory, kGuest,
                {partition, byte_count}, Platform_Pnt_Mem_Read),
        binding("pnt mem write", "pnt mem write [partition] [bytes]", kCliGroupTraceMemory, kGuest,
                {partition, byte_count}, Platform_Pnt_Mem_Write),
        binding("pnt mem return", "pnt mem return [partition] [page] [bytes]", kCliGroupTraceMemory,
                kGuest, {partition, integer(0, 1), real(10.68f, 200.45f)}, Platform_Pnt_Mem_Return),
        binding("log level get", "log level get [app_id]", kCliGroupLog, kGuest, {word(kAppWords)},
                Platform_Log_Level_Get),
        binding("log level set", "log level set [app_id] [module] [level]", kCliGroupLog, kGuest,
                {word(kAppWords), word(kModuleWords), word(kLevelWords)}, Platform_Log_Level_Set),
        binding("log pack", "log pack [logpath] [dstpath] [start_date] [end_date]", kCliGroupLog,
                kGuest, {any_text(), any_text(), any_text(), any_text()}, Platform_Log_Pack),
        binding("sys exit", "stop ZarpoCli and exit", kCliGroupSystem, kGuest, {},
                Platform_Sys_Exit),
        binding("sys user get", "query sys user", kCliGroupSystem, kGuest, {},
                Platform_Sys_User_Get),
        binding("sys info get", "get system usage(cpu, ram, tfcard)", kCliGroupSystem, kGuest, {},
                Platform_Sys_Info_Get),
        binding("dev info get", "get device info(fw version, ...)", kCliGroupSystem, kGuest, {},
                Platform_Dev_Info_Get),
        binding("sys threads get", "sys threads get [app_id]", kCliGroupSystem, kRoot,
                {word(kAppWords)}, Platform_Sys_Get_Threads_Num),
        binding("app status get", "app status get", kCliGroupSystem, kRoot, {},
                Platform_Sys_App_Status),
        binding("sys wifi start", "sys wifi start", kCliGroupSystem, kRoot, {},
                Platform_Sys_Wifi_Start),
        binding("sys wifi stop", "sys wifi stop", kCliGroupSystem, kRoot, {},
                Platform_Sys_Wifi_Stop),
    };
    QzPlatformCliBinding& layout = rows[2];
    for (int i = 0; i < 2 * kTracePartitions; ++i) layout.args[layout.argCount++] = integer();
    return rows;
  }();
  return table;
}

}  // namespace

std::optional<std::string> qzPlatformGetUserName() {
  std::array<char, 1024> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return std::nullopt;
  }
  return std::string(found->pw_name);
}

int qzPlatformGetUserTypeByName(const char* name) {
  if (!name) return 0;
  for (const auto& [user, type] : userAuth) {
    if (std::strcmp(user, name) == 0) return type;
  }
  return 0;
}

int qzPlatformGetUserType() {
  const auto name = qzPlatformGetUserName();
  return name ? qzPlatformGetUserTypeByName(name->c_str()) : 0;
}

Console& console() {
  static Console state;
  return state;
}

void initInternalBindings(QzPlatformCli* cli) {
  const bool mapped = qz_platform_pnt_shm_init() == 0;
  const int user = qzPlatformGetUserType();
  for (const QzPlatformCliBinding& row : builtin_bindings()) {
    if (row.minUserType <= user && (row.group != kCliGroupTraceMemory || mapped) && user > 0) {
      qzPlatformCliAddBinding(cli, &row);
    }
  }
}

void bind_product_commands(QzPlatformCli* cli) {
  static const QzPlatformCliBinding rows[] = {
      binding("gnss angle get", "get gnss angle mask", kCliGroupProduct, kGuest, {},
              Platform_Gnss_Angle_Get),
      binding("gnss angle set", "gnss angle set [value]", kCliGroupProduct, kGuest,
              {integer(10, 50)}, Platform_Gnss_Angle_Set),
  };
  const int user = qzPlatformGetUserType();
  for (const QzPlatformCliBinding& row : rows) {
    if (user > 0 && row.minUserType <= user) qzPlatformCliAddBinding(cli, &row);
  }
}

bool requestRemote(int app_id, ByteView record, std::span<std::uint8_t> reply) {
  const auto connection = qz_platform_sal_connect(console().proxy, app_id, 0);
  std::optional<Reply> answer;
  if (connection) {
    const qz_platform_sal_message header = make_message_header(kShellEventId, record.size());
    answer = qz_platform_sal_sync_send_vs(*connection, {record_bytes(header), record});
  }
  if (!answer) {
    cli_print("WARN: REQUEST ERROR\n");
    return false;
  }
  std::copy_n(answer->data.begin(), std::min(answer->data.size(), reply.size()), reply.begin());
  return true;
}

std::string sys_info_text(const SysInfo& info) {
  const auto usage = [](const char* what, const char* gap, std::uint32_t used,
                        std::uint32_t total) {
    const auto size = [](std::uint32_t mb) {
      return mb < 1024 ? format("%.2fMB", static_cast<double>(mb)) : format("%.2fGB", mb / 1024.0);
    };
    const double percent = total == 0 ? 0.0 : used * 100.0 / total;
    return format("%s usage(%.2f%%):%s%s / %s\r\n", what, percent, gap, size(used).c_str(),
                  size(total).c_str());
  };
  std::string text = format("cpu usage(0~%zu): ", kCoreCount);
  for (const std::uint8_t core : info.cpu_usage_percent) text += format("%d%%, ", core);
  text += format("\r\ncpu temp: %d℃\r\n", info.cpu_temperature_c);
  text += usage("ram", " ", info.ram_used_mb, info.ram_total_mb);
  text += usage("emmc", "  ", info.emmc_used_mb, info.emmc_total_mb);
  text += usage("tfcard", " ", info.tfcard_used_mb, info.tfcard_total_mb);
  text += format("eth link speed: %d Mbps, eth link status: %d\r\n", info.eth_speed_mbps,
                 info.eth_carrier);
  return text;
}

int qz_platform_log_pack(const std::string& log_path, std::string destination,
                         const std::string& start, const std::string& end) {
  if (log_path.empty()) {
    QZ_LOG_ERROR("logPath must be specified!");
    return -1;
  }
  if (destination.empty()) {
    QZ_LOG_WARN("dstPath not specified, use default..");
    destination = kDefaultLogDestination;
  }
  const std::vector<std::string> command = {"/data/sbin/logpack.sh", log_path, destination, start,
                                            end};
  QZ_LOG_DEBUG("logfilter cmd:%s %s %s %s %s", command[0].c_str(), log_path.c_str(),
               destination.c_str(), start.c_str(), end.c_str());
  if (!run_program(command).ok()) {
    QZ_LOG_ERROR("log filter fail, some unexpected error happends..");
    return -1;
  }
  return 0;
}

}  // namespace qz::cli
