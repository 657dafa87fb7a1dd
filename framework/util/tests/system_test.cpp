#include <gtest/gtest.h>

#include "framework/util/files.h"
#include "framework/util/pipe.h"
#include "framework/util/process.h"
#include "framework/util/sys_info.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace qz {
namespace {

TEST(Files, AFullDiskKeepsTheOldContent) {
  test::mount_small_disk("/mnt/disk", 16 << 10);
  ASSERT_TRUE(replace_file("/mnt/disk/settings", "old"));
  EXPECT_FALSE(replace_file("/mnt/disk/settings", std::string(64 << 10, 'x')));
  EXPECT_EQ(read_file("/mnt/disk/settings"), "old");
  EXPECT_FALSE(std::filesystem::exists("/mnt/disk/settings.tmp"));

  EXPECT_EQ(dir_create("/mnt/disk/a/b/"), kOk);
  EXPECT_EQ(dir_create("/mnt/disk/settings"), kErrFailed);
}

TEST(Pipes, AFullPipeRefusesWholeRecordsAndAnEmptyOneIsNoError) {
  ipc_channel channel;
  ASSERT_EQ(ipc_init(channel, "/data/app/ipc/pipe", PipeMode::kNonBlocking), kOk);
  std::size_t written = 0;
  while (ipc_write(channel, Bytes(96)) == kOk) written += 96;

  Bytes buffer(1 << 20);
  std::size_t count = 0;
  EXPECT_EQ(ipc_read(channel, buffer, count), kOk);
  EXPECT_EQ(count, written);
  EXPECT_EQ(ipc_read(channel, buffer, count), kOk);
  EXPECT_EQ(count, 0);
}

TEST(Programs, GetTheirArgumentsUninterpretedAndCanBeKilledByName) {
  EXPECT_EQ(run_program_for_output({"echo", "a; $(b) *"}).output, "a; $(b) *\n");
  EXPECT_EQ(run_program({"false"}).exit_code, 1);
  EXPECT_EQ(run_program({"no-such-program"}).exit_code, -1);

  ASSERT_TRUE(start_program({"/usr/bin/sleep", "1000"}));
  ASSERT_TRUE(test::wait_until([] { return is_process_exist("sleep 1000"); }));
  EXPECT_EQ(qz_platform_kill_pid_by_name("slee"), 0);
  EXPECT_EQ(qz_platform_kill_pid_by_name("sleep"), 1);
  EXPECT_TRUE(test::wait_until([] { return !is_process_exist("sleep 1000"); }));
}

TEST(SysInfo, ScalesWhatItReadsAndKeepsWhatItCannot) {
  test::write_file("/sys/class/thermal/thermal_zone0/temp", "-12500\n");
  test::write_file("/sys/class/net/eth0/speed", "unknown\n");
  test::mount_small_disk("/tfcard", 8 << 20);
  test::write_file("/tfcard/file", std::string(3 << 20, 'x'));

  SysInfo sample{.eth_speed_mbps = 77};
  sys_info_get(sample);
  EXPECT_EQ(sample.cpu_temperature_c, -12);
  EXPECT_EQ(sample.eth_speed_mbps, 77);
  EXPECT_EQ(sample.tfcard_total_mb, 8);
  EXPECT_EQ(sample.tfcard_used_mb, 3);
  EXPECT_GT(sample.ram_total_mb, sample.ram_used_mb);
}

}  // namespace
}  // namespace qz
