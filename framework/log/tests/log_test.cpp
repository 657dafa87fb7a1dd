#include "framework/log/log.h"

#include <gmock/gmock.h>

#include <set>

#include "tests/support/files.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

std::string text_of(const std::string& category) {
  return test::output_of("cat /log/" + category + "/*");
}

TEST(Log, CategoriesHaveTheirOwnFilesAndLevelsThatSurviveARestart) {
  qz_platform_log_init_ex({"qz_nav", "qz_gnss"});
  QZ_LOG_INFO("ready %d\n", 7);
  QZ_LOG_DEBUG("hidden");
  QZ_LOG_M("qz_motor", kWarn, "stray");
  EXPECT_THAT(text_of("qz_nav"), ContainsRegex("INFO .*TestBody [0-9]+ : ready 7\n[^\n]+stray\n$"));

  EXPECT_FALSE(log_level_set("qz_motor", LogLevel::kDebug));
  EXPECT_FALSE(log_level_set("qz_gnss", static_cast<LogLevel>(41)));
  EXPECT_TRUE(log_level_set("qz_gnss", LogLevel::kDebug));

  qz_platform_log_init_ex({"qz_nav", "qz_gnss"});
  QZ_LOG_M("qz_gnss", kDebug, "shown");
  QZ_LOG_DEBUG("hidden");
  EXPECT_THAT(text_of("qz_gnss"), HasSubstr("shown"));
  EXPECT_THAT(text_of("qz_nav"), Not(HasSubstr("hidden")));
}

TEST(Log, RotationNumbersTheFilesAndKeepsTheNewest) {
  test::write_file("/tmp/log.conf", "folder = /log\nmax_size_kb = 1\nmax_files = 3\n");
  test::write_file("/log/qz_ux/qz_ux_9_19700101.log", "old");
  qz_platform_log_init("qz_ux", "/tmp/log.conf");
  for (int i = 0; i < 4; ++i) QZ_LOG_INFO("%1024d", i);

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator("/log/qz_ux")) {
    const std::string name = entry.path().filename();
    EXPECT_THAT(name, ContainsRegex("_20[0-9]{6}\\.log$"));
    names.insert(name.substr(0, name.rfind('_')));
  }
  EXPECT_THAT(names, ::testing::ElementsAre("qz_ux_11", "qz_ux_12", "qz_ux_13"));
}

TEST(Log, ResumesWhenAFullDiskHasRoomAgain) {
  test::mount_small_disk("/log", 64 << 10);
  test::write_file("/log/filler", std::string(128 << 10, 'x'));
  qz_platform_log_init("qz_ux");
  QZ_LOG_INFO("lost");
  fs::remove("/log/filler");
  QZ_LOG_INFO("kept");
  EXPECT_THAT(text_of("qz_ux"), HasSubstr("kept"));
}

}  // namespace
}  // namespace qz
