#include "framework/util/sys_info.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <fstream>
#include <mutex>
#include <numeric>
#include <sstream>
#include <thread>

#include "framework/util/text.h"

namespace qz {
namespace {

// Sets the field to the number at the start of the file, scaled.
template <typename Field>
void read_number(const std::string& path, Field& field, double scale = 1) {
  if (double value = 0; std::ifstream(path) >> value) field = static_cast<Field>(value * scale);
}

void read_memory(SysInfo& sample) {
  std::uint64_t total_kb = 0, available_kb = 0;
  std::ifstream file("/proc/meminfo");
  for (std::string word; file >> word;) {
    if (word == "MemTotal:") file >> total_kb;
    if (word == "MemAvailable:") file >> available_kb;
  }
  if (total_kb == 0) return;
  sample.ram_total_mb = total_kb / 1024;
  sample.ram_used_mb = (total_kb - available_kb) / 1024;
}

void read_disk(const char* mount_point, std::uint32_t& total_mb, std::uint32_t& used_mb) {
  struct statfs disk {};
  if (::statfs(mount_point, &disk) != 0) return;
  total_mb = disk.f_blocks * disk.f_bsize >> 20;
  used_mb = (disk.f_blocks - disk.f_bavail) * disk.f_bsize >> 20;
}

struct CoreTicks {
  std::int64_t total = 0;
  std::int64_t idle = 0;
};
using CpuTicks = std::array<CoreTicks, kCoreCount>;

CpuTicks read_cpu_ticks() {
  constexpr std::size_t kIdle = 3, kWaitingForIo = 4;
  CpuTicks cores;
  std::ifstream file("/proc/stat");
  for (std::string line; std::getline(file, line) && line.starts_with("cpu");) {
    std::istringstream fields(line);
    std::string name;
    std::array<std::int64_t, 8> ticks{};
    fields >> name;
    for (auto& each : ticks) fields >> each;
    const auto core = parse_number<std::size_t>(std::string_view(name).substr(3));
    if (!core || *core >= kCoreCount) continue;
    cores[*core] = {.total = std::reduce(ticks.begin(), ticks.end()),
                    .idle = ticks[kIdle] + ticks[kWaitingForIo]};
  }
  return cores;
}

void read_cpu_usage(SysInfo& sample) {
  static std::mutex mutex;
  static CpuTicks before = [] {
    const CpuTicks first = read_cpu_ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return first;
  }();

  const std::lock_guard lock(mutex);
  const CpuTicks now = read_cpu_ticks();
  for (std::size_t core = 0; core < kCoreCount; ++core) {
    const std::int64_t total = now[core].total - before[core].total;
    const std::int64_t idle = now[core].idle - before[core].idle;
    if (total > 0) sample.cpu_usage_percent[core] = std::clamp(100 - 100 * idle / total, 0L, 100L);
  }
  before = now;
}

}  // namespace

void sys_info_get(SysInfo& sample) {
  read_number("/sys/class/gtime/gtime/timestamp", sample.run_time_ms, 1000);
  read_number("/sys/class/thermal/thermal_zone0/temp", sample.cpu_temperature_c, 1e-3);
  for (std::size_t core = 0; core < kCoreCount; ++core) {
    read_number(format("/sys/devices/system/cpu/cpu%zu/cpufreq/scaling_cur_freq", core),
                sample.cpu_frequency_mhz[core], 1e-3);
  }
  read_memory(sample);
  read_disk("/tfcard", sample.tfcard_total_mb, sample.tfcard_used_mb);
  read_disk("/userdata", sample.emmc_total_mb, sample.emmc_used_mb);
  read_cpu_usage(sample);
  read_number("/sys/class/net/eth0/carrier", sample.eth_carrier);
  read_number("/sys/class/net/eth0/speed", sample.eth_speed_mbps);
}

Result sys_tfcard_filesystem_type_check(bool& is_fuse) {
  struct statfs disk {};
  if (::statfs("/tfcard", &disk) != 0) return kErrFailed;
  is_fuse = disk.f_type == FUSE_SUPER_MAGIC;
  return kOk;
}

}  // namespace qz
