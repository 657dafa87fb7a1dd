/*
 * Tests the log from the text of a single line up to the process-wide solver log. Most tests write
 * to files under /tmp and read them back with recordsOf(), which checks the plain header and
 * unscrambles the rest. The queue test uses a slow target in memory instead, so that records pile
 * up behind it.
 */
#include <gmock/gmock.h>

#include <thread>

#include "libs/trajmap/core/async_appender.h"
#include "libs/trajmap/core/rolling_file_appender.h"
#include "libs/trajmap/core/scramble.h"
#include "libs/trajmap/core/solver_log.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::MatchesRegex;

std::string recordsOf(const std::string& path) {
  const std::string header = "\uFEFFDate;Time;Severity;TID;Message\n";
  std::string text = test::read_file(path);
  EXPECT_TRUE(text.starts_with(header)) << path;
  text.erase(0, header.size());
  // The key is one byte, so all records can be unscrambled in one pass, wherever each begins.
  xorEncryptDecrypt(text, std::string(1, logKey()));
  return text;
}

TEST(Log, FormatsALine) {
  const std::chrono::system_clock::time_point time(std::chrono::milliseconds(1577934245007));
  EXPECT_EQ(formatCsvLine({time, Severity::Warning, 42, "a\"b\\\n"}),
            "2020/01/02;03:04:05.007;[W]42;\"a\"\"b\\\n\"");
  EXPECT_THAT(formatCsvLine({time, Severity::None, 1, ""}), EndsWith("[N]1;\"\""));
  EXPECT_THAT(formatCsvLine({.message = std::string(32001, 'x')}),
              EndsWith('"' + std::string(32000, 'x') + "...\""));
}

TEST(Log, WritesEachLineOnceToTheCurrentRunsFile) {
  std::filesystem::create_directories("/tmp/first");
  std::filesystem::create_directories("/tmp/second");
  openSlamLog("/tmp/first");
  // openSlamLog() has attached this appender already; attaching it again must not double the
  // records.
  attachLogAppender(slamLogFileAppender());
  SLAM_LOG_INFO << "run " << 1;
  SLAM_LOG_DEBUG << "hidden";
  openSlamLog("/tmp/second");
  SLAM_LOG_ERROR << "run 2";
  closeSlamLogFileAppender();
  // The file is closed by now, so this record opens it again and is appended after "run 2".
  SLAM_LOG_INFO << "late";
  drainSlamLog();

  // No quote may come before the message, so a repeated record or the hidden debug line would
  // break the match.
  EXPECT_THAT(recordsOf("/tmp/first/log_slam.log"), MatchesRegex("[^\"]*I][0-9]+;\"run 1\n\""));
  EXPECT_THAT(recordsOf("/tmp/second/log_slam.log"),
              MatchesRegex("[^\"]*E][0-9]+;\"run 2\n\"[^\"]*\"late\n\""));
}

TEST(Log, RollsOverThreeFiles) {
  // The header alone is longer than 10 bytes, so each record after the first rolls the files. At
  // "four" the file with "one" is the oldest and is removed.
  RollingFileAppender file("/tmp/a.log", 10, 3);
  for (const char* message : {"one", "two", "three", "four"}) file.write({.message = message});
  EXPECT_THAT(recordsOf("/tmp/a.log"), EndsWith("\"four\""));
  EXPECT_THAT(recordsOf("/tmp/a.1.log"), EndsWith("\"three\""));
  EXPECT_THAT(recordsOf("/tmp/a.2.log"), EndsWith("\"two\""));
  EXPECT_FALSE(std::filesystem::exists("/tmp/a.3.log"));
}

TEST(Log, CarriesOnAfterAFullDisk) {
  test::mount_small_disk("/tmp/card", 16384);
  // Leaves at most 4096 bytes, while the 500 messages alone take 7000, so the later writes fail.
  test::write_file("/tmp/card/filler", std::string(12288, 'x'));
  RollingFileAppender file("/tmp/card/a.log", 1 << 20, 3);
  // A flush every millisecond runs alongside the failing writes.
  file.startBackgroundFlush(1);
  for (int i = 0; i < 500; ++i) file.write({.message = "fills the card"});
  std::filesystem::remove("/tmp/card/filler");
  // The same appender has to succeed again without being reopened by hand.
  file.write({.message = "room again"});
  EXPECT_THAT(recordsOf("/tmp/card/a.log"), HasSubstr("room again"));
}

TEST(Log, QueueWritesEverythingBeforeItEnds) {
  struct SlowTarget : IAppender {
    void write(const LogRecord& record) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      text += record.message;
    }
    std::string text;
  } target;
  {
    AsyncAppender queue;
    queue.addAppender(&target);
    // A target that is added twice must still get each record once.
    queue.addAppender(&target);
    queue.write({.message = "a"});
    queue.waitUntilDrained();
    EXPECT_EQ(target.text, "a");
    // At 5 ms a record these are still queued when the block ends, so the destructor has to
    // deliver them. The target is declared outside and outlives the queue.
    for (const char* message : {"b", "c", "d"}) queue.write({.message = message});
  }
  EXPECT_EQ(target.text, "abcd");
}

}  // namespace
}  // namespace SLAM
