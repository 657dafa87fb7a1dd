/*
 * Tests the configuration handles, the leap seconds and the part file against real files. Child
 * processes that set and sync in a loop show that parallel writers keep each other's values and
 * that a killed writer leaves a file that parses. The leap second test overwrites the file at
 * kCurrentConfigPath, so it must run where that file may be lost.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <thread>

#include "framework/config/cfg_json.h"
#include "framework/config/leap_seconds.h"
#include "framework/config/part_info.h"
#include "tests/support/files.h"

namespace qz {
namespace {

constexpr const char* kPath = "/tmp/settings.json";

// A process that stores 1, 2, … under its key.
pid_t start_counter(const char* key, int count) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  cfg_json_handle handle;
  bool ok = cfg_json_init(handle, kPath, "nav") == kOk;
  for (int value = 1; ok && value <= count; ++value) {
    // The remainder limits each process to 50 keys, which keeps the file small however long the
    // loop runs.
    ok = cfg_json_set_number(handle, key + std::to_string(value % 50), value) == kOk &&
         cfg_json_sync(handle) == kOk;
  }
  // _exit ends the child without running the exit handlers or flushing the output buffers that it
  // inherited from the test process.
  _exit(ok ? 0 : 1);
}

TEST(CfgJson, ReadsAndWritesDottedKeysInOrder) {
  test::write_file(kPath, R"({"nav": {"z": [4, 5], /* why */ "a": {"b": "text"}}})");
  cfg_json_handle handle;
  // "nav.z" is an array, and a section must be an object. The handle stays closed, so the sync is
  // refused too.
  EXPECT_EQ(cfg_json_init(handle, kPath, "nav.z"), kErrFailed);
  EXPECT_EQ(cfg_json_sync(handle), kErrBadArgument);
  ASSERT_EQ(cfg_json_init(handle, kPath, "nav"), kOk);
  EXPECT_EQ(cfg_json_get_string(handle, "a.b"), "text");
  // "a.b" is a text, so nothing can lie below it: reading gives 0, and setting fails further down.
  EXPECT_EQ(cfg_json_get_number(handle, "a.b.c"), 0);
  EXPECT_EQ(cfg_json_array_get_number(handle, "z", 1), 5);
  EXPECT_EQ(cfg_json_array_get_number(handle, "z", 2), 0);

  EXPECT_EQ(cfg_json_set_number(handle, "a.b.c", 1), kErrFailed);
  EXPECT_EQ(cfg_json_set_number(handle, "m.n", 3), kOk);
  ASSERT_EQ(cfg_json_sync(handle), kOk);
  // tr removes the indentation and line ends. The comment is lost in rewriting, and the new "m"
  // stands behind the existing members.
  EXPECT_EQ(test::output_of("tr -d ' \n' </tmp/settings.json"),
            R"({"nav":{"z":[4,5],"a":{"b":"text"},"m":{"n":3}}})");
}

TEST(CfgJson, TwoProcessesLoseNoUpdate) {
  test::write_file(kPath, R"({"nav": {}})");
  // The list is built before the loop body runs, so both children are already started when the
  // first wait begins.
  for (const pid_t pid : {start_counter("a", 1000), start_counter("b", 1000)}) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
  }
  cfg_json_handle handle;
  ASSERT_EQ(cfg_json_init(handle, kPath, "nav"), kOk);
  // The last 50 values cover each key once: 951 is under "a1" and 1000 under "a0". An update lost
  // in that last round would show as an older value.
  for (int value = 951; value <= 1000; ++value) {
    EXPECT_EQ(cfg_json_get_number(handle, "a" + std::to_string(value % 50)), value);
    EXPECT_EQ(cfg_json_get_number(handle, "b" + std::to_string(value % 50)), value);
  }
}

TEST(CfgJson, AKillLeavesAFileThatParses) {
  test::write_file(kPath, R"({"nav": {}})");
  for (int round = 0; round < 100; ++round) {
    const pid_t pid = start_counter("a", 1'000'000);
    // The delay grows from 0 to 4.95 ms, so the kills hit the child at different stages of its
    // work.
    std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    cfg_json_handle handle;
    ASSERT_EQ(cfg_json_init(handle, kPath, "nav"), kOk);
  }
}

TEST(LeapSeconds, DefaultTo18) {
  test::write_file(kCurrentConfigPath, R"({"nav": {"mcu": {}}})");
  EXPECT_EQ(cfg_leap_seconds(), 18);
  test::write_file(kCurrentConfigPath, R"({"nav": {"mcu": {"time": {"leapSecond": 19}}}})");
  EXPECT_EQ(cfg_leap_seconds(), 19);
}

TEST(PartFile, ABrokenFileChangesNothing) {
  // WIFI_TYPE 9 lies above the highest known type, 3, and is therefore read as 0 below.
  test::write_file(kPath, R"({"SN": "AB1234567890", "GNSS_MODE": 1, "WIFI_TYPE": 9})");
  ASSERT_EQ(qz_sys_config_detect(kPath), 0);
  test::write_file(kPath, "{");
  EXPECT_EQ(qz_sys_config_detect(kPath), -1);
  EXPECT_EQ(qz_sys_config_get_serial_number(), "AB1234567890");
  EXPECT_EQ(qz_sys_config_get_device_gnss_mode(), 1);
  EXPECT_EQ(qz_sys_config_get_wifi_type(), 0);
}

}  // namespace
}  // namespace qz
